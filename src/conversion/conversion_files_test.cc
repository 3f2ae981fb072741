// Tests opening a conversion's files: every clash refused before a file is
// emptied, links to files yet to be made included.
#include "conversion/conversion_files.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// A folder with a profile, a pattern and a picture from an earlier run.
struct run_folder {
  // Made by a default member initializer, so the folder exists before the constructor body writes
  // into it.
  std::filesystem::path folder = make_temporary_folder();

  run_folder() {
    write("profile", "20\n40\n");
    write("old.pattern", "0101");
    write("old.svg", "<svg/>");
  }
  // In these tests an opened_files is declared after its run_folder and so destroyed first, which
  // closes the files before the folder is removed.
  ~run_folder() { std::filesystem::remove_all(folder); }
  void write(const char* name, const char* bytes) const {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::string path(const char* name) const { return (folder / name).string(); }
  // Tells a missing file (nullopt) from an emptied one (""), a difference the clash checks rest
  // on.
  std::optional<std::string> read(const char* name) const {
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
};

// Closes whatever open_files left open, after a refusal too. files has no initial value, but
// open_files clears it first, so each object must go through that call before it is destroyed.
struct opened_files {
  std::string paths[3];  // what outcome.path points into
  open_outcome outcome;
  conversion_files files;
  ~opened_files() {
    for (FILE* file : {files.input, files.pattern, files.plot}) {
      if (file != nullptr) std::fclose(file);
    }
  }
};

// Fills an object the caller owns, since outcome.path points into its strings. A null pattern or
// plot reaches open_files as null, not as an empty path.
void open_in(const run_folder& run, const char* pattern, const char* plot,
             opened_files& opened) {
  opened.paths[0] = run.path("profile");
  opened.paths[1] = pattern ? run.path(pattern) : "";
  opened.paths[2] = plot ? run.path(plot) : "";
  opened.outcome = open_files(
      {opened.paths[0].c_str(), pattern ? opened.paths[1].c_str() : nullptr,
       plot ? opened.paths[2].c_str() : nullptr, false},
      opened.files);
}

TEST(OpenFilesTest, RefusesEveryClashAndEmptiesNothingThen) {
  struct clash_case {
    const char* pattern;
    const char* plot;
    open_status status;
  };
  // The pair of "new" names a file that does not exist, so only the comparison of names can refuse
  // it without creating it. The last case is the control in which both outputs open.
  const clash_case cases[] = {
      {"profile", nullptr, open_status::pattern_is_input},
      {"old.pattern", "profile", open_status::plot_is_input},
      {"old.pattern", "old.pattern", open_status::plot_is_pattern},
      {"new", "new", open_status::plot_is_pattern},
      {"old.pattern", "old.svg", open_status::opened},
  };
  for (const clash_case& c : cases) {
    run_folder run;
    {
      // The inner scope closes the files before they are read back.
      opened_files opened;
      open_in(run, c.pattern, c.plot, opened);
      EXPECT_EQ(opened.outcome.status, c.status) << c.pattern << " " << c.plot;
    }
    // Only the control case may empty the outputs; the profile keeps its bytes in every case.
    const bool refused = c.status != open_status::opened;
    EXPECT_EQ(run.read("profile"), "20\n40\n");
    EXPECT_EQ(run.read("old.pattern"), refused ? "0101" : "");
    EXPECT_EQ(run.read("old.svg"), refused ? "<svg/>" : "");
    EXPECT_FALSE(run.read("new").has_value());
  }
}

TEST(OpenFilesTest, KnowsALinkToAFileYetToBeMadeOnceBothAreOpen) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links need rights a Windows user seldom has";
#else
  for (const bool link_is_plot : {true, false}) {
    run_folder run;
    // The target is relative to the link's own folder and does not exist yet. Opening the first
    // output creates it, and the second then turns out to be the same open file.
    std::filesystem::create_symlink("new.pattern", run.folder / "link.svg");
    opened_files opened;
    open_in(run, link_is_plot ? "new.pattern" : "link.svg",
            link_is_plot ? "link.svg" : "new.pattern", opened);
    EXPECT_EQ(opened.outcome.status, open_status::plot_is_pattern);
    EXPECT_EQ(std::string(opened.outcome.path),
              run.path(link_is_plot ? "link.svg" : "new.pattern"));
  }
#endif
}

TEST(OpenFilesTest, AnOutputThatCannotBeOpenedNamesItself) {
  run_folder run;
  opened_files opened;
  // The folder "none" does not exist, so the picture fails to open after the pattern has already
  // been opened.
  open_in(run, "old.pattern", "none/plot.svg", opened);
  EXPECT_EQ(opened.outcome.status, open_status::cannot_open);
  EXPECT_EQ(std::string(opened.outcome.path), run.path("none/plot.svg"));
  // As before any clash check could see both: the pattern was emptied.
  EXPECT_EQ(run.read("old.pattern"), "");
}

}  // namespace

}  // namespace profile2pattern
