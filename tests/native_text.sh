# Sourced by the shell checks: how the tool's text streams hold a text file.
# Set windows=yes for a Windows build, whose text ends each line with a
# carriage return and a line feed.
windows=no

# Prints the file as the tool writes such text: on Windows, a carriage
# return before every line feed, and nothing added to a last line without
# one (the G.192 forms hold no line feed at all).
native_text() {
  if [ "$windows" = no ]; then
    cat "$1"
  elif [ -n "$(tail -c 1 "$1")" ]; then
    sed '$!s/$/\r/' "$1"
  else
    sed 's/$/\r/' "$1"
  fi
}
