// A callable passed by reference: a sink or a visitor that costs one
// indirect call and no allocation, for units that must not know their
// callers.
#ifndef PROFILE2PATTERN_PLATFORM_FUNCTION_REF_H_
#define PROFILE2PATTERN_PLATFORM_FUNCTION_REF_H_

#include <memory>
#include <type_traits>
#include <utility>

namespace profile2pattern {

template <typename signature>
class function_ref;

// Refers to a callable that outlives it: one held past the call it is given
// to must be an object of the holder's caller, never a temporary.
template <typename result, typename... arguments>
class function_ref<result(arguments...)> {
 public:
  template <typename callable,
            typename = std::enable_if_t<
                !std::is_same_v<std::decay_t<callable>, function_ref> &&
                std::is_invocable_r_v<result, callable&, arguments...>>>
  function_ref(callable&& target) noexcept
      : target_(const_cast<void*>(
            static_cast<const void*>(std::addressof(target)))),
        call_(&call_target<std::remove_reference_t<callable>>) {}

  result operator()(arguments... values) const {
    return call_(target_, std::forward<arguments>(values)...);
  }

 private:
  template <typename callable>
  static result call_target(void* target, arguments... values) {
    return (*static_cast<callable*>(target))(
        std::forward<arguments>(values)...);
  }

  void* target_;
  result (*call_)(void*, arguments...);
};

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLATFORM_FUNCTION_REF_H_
