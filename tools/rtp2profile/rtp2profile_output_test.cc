// rtp2profile's files as a Unix tool writes them, run as a process: a
// regular file replaced whole with its mode, through its links; a device, a
// FIFO or standard output written in place; a file that cannot be written
// refused before the capture is read; nothing left behind.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_support/capture_writer.h"
#include "support/native_text.h"
#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {
namespace {

namespace fs = std::filesystem;

const program tool = {
    RTP2PROFILE_TOOL, "rtp2profile", {RTP2PROFILE_TOOL_EMULATOR}};
const program converter = {
    PROFILE2PATTERN_TOOL, "profile2pattern", {PROFILE2PATTERN_TOOL_EMULATOR}};
constexpr int64_t start_ns = 1700000000000000000;

constexpr const char* profile = "3\n0\n5\n-1\n12\n30\n0\n4\n";
constexpr const char* summary =
    "stream 1: 192.0.2.1:4000 -> 192.0.2.2:5000 SSRC 0x11223344 payload type "
    "0\n"
    "clock rate: 8000 Hz\n"
    "packets: 8 expected, 7 received, 1 lost, 1 duplicated, 1 reordered\n"
    "skipped: 0 frames (0 not IP, 0 not UDP, 0 IP fragments, 0 cut short, 0 "
    "malformed, 0 RTCP, 0 not RTP), 0 packets of no stream, 0 of other "
    "streams, 0 far out of sequence\n"
    "profile: 8 lines\n"
    "delay: min 0 ms, median 4 ms, p95 30 ms, p99 30 ms, max 30 ms, from the "
    "fastest packet\n"
    "skew: 0.0 ppm, not removed\n"
    "delta: min -13.000 ms, mean 18.286 ms, max 47.000 ms\n"
    "jitter: min 0.188 ms, mean 2.496 ms, max 6.168 ms\n"
    "duration: 0.128 s, packet interval 20.000 ms\n"
    "rtcp: no report on the stream\n";

// A call of 8 packets across the sequence wrap: the fourth lost, the sixth
// twice, the seventh before the sixth.
std::vector<test_frame> call_frames() {
  std::vector<stream_step> steps = regular_stream(
      65533, 4294967000u, 8, start_ns, {3, 0, 5, 0, 12, 30, 0, 4});
  steps.erase(steps.begin() + 3);
  std::swap(steps[4], steps[5]);
  steps.push_back(steps[5]);
  steps.back().arrival_ns += 1000000;
  return stream_frames(steps);
}

// The summary of a profile written under a name, the pattern's name
// beside it with its .txt replaced.
std::string summary_naming(const std::string& name) {
  const size_t text_end = name.rfind(".txt");
  const std::string stem =
      text_end == name.size() - 4 ? name.substr(0, text_end) : name;
  return std::string(summary) + "to a pattern: profile2pattern -i " + name +
         " --whole -l 3 -o " + stem + ".pattern\n";
}

#if !defined(_WIN32)
// What is at path, for the table: a regular file's mode and bytes, a
// link's text, a folder's names, or the kind of anything else.
std::string what_is(const fs::path& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return "(none)";
  if (S_ISLNK(status.st_mode)) return "-> " + fs::read_symlink(path).string();
  if (S_ISFIFO(status.st_mode)) return "(fifo)";
  if (S_ISCHR(status.st_mode)) return "(device)";
  if (S_ISDIR(status.st_mode)) return "(folder)";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o ",
                static_cast<unsigned>(status.st_mode & 07777));
  return mode + file_bytes(path).value_or("(unreadable)");
}

// Every name under folder, its subfolders' with their folder, and what it
// is; the capture aside.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> found;
  for (auto entry = fs::recursive_directory_iterator(folder);
       entry != fs::recursive_directory_iterator(); ++entry) {
    const std::string name =
        entry->path().lexically_relative(folder).generic_string();
    if (name == "call.pcap") continue;
    found.push_back(name + ": " + what_is(entry->path()));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A name of 255 bytes, the longest a file system takes.
const std::string longest_name(255, 'p');

struct output_case {
  const char* name;
  void (*setup)(const fs::path& folder);
  std::vector<std::string> args;  // after -i call.pcap
  bool output_to_full;
  bool as_root_only;  // a device node only root may make
  int status;
  std::string output;
  std::string error;
  std::vector<std::string> files;  // listing() after the run
};

void no_setup(const fs::path&) {}

void old_private_profile(const fs::path& folder) {
  std::ofstream(folder / "p.txt") << "old\n";
  ASSERT_EQ(chmod((folder / "p.txt").c_str(), 0600), 0);
  ASSERT_EQ(link((folder / "p.txt").c_str(), (folder / "other").c_str()), 0);
}

void linked_profile(const fs::path& folder) {
  fs::create_directory(folder / "real");
  std::ofstream(folder / "real" / "p.txt") << "old\n";
  fs::create_symlink("real/p.txt", folder / "link");
}

void fifo(const fs::path& folder) {
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
}

void read_only_folder(const fs::path& folder) {
  fs::create_directory(folder / "ro");
  ASSERT_EQ(chmod((folder / "ro").c_str(), 0555), 0);
}

void plain_file(const fs::path& folder) {
  std::ofstream(folder / "plain") << "plain\n";
}

void null_node(const fs::path& folder) {
  ASSERT_EQ(mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
}

void old_profile(const fs::path& folder) {
  std::ofstream(folder / "p.txt") << "old\n";
  ASSERT_EQ(chmod((folder / "p.txt").c_str(), 0644), 0);
}

bool running_as_root() { return geteuid() == 0; }

std::vector<output_case> output_cases() {
  const bool root = running_as_root();
  return {
      {"a regular file of mode 600 with a hard link keeps its mode, the "
       "link the old file",
       old_private_profile,
       {"-o", "p.txt"},
       false,
       false,
       0,
       summary_naming("p.txt"),
       "",
       {"other: 0600 old\n", std::string("p.txt: 0600 ") + profile}},
      {"a symbolic link has the file it names replaced",
       linked_profile,
       {"-o", "link"},
       false,
       false,
       0,
       summary_naming("link"),
       "",
       {"link: -> real/p.txt", "real: (folder)",
        std::string("real/p.txt: 0644 ") + profile}},
      {"a FIFO with a reader is written in place",
       fifo,
       {"-o", "fifo"},
       false,
       false,
       0,
       summary,
       "",
       {"fifo: (fifo)"}},
      {"/dev/null is written in place",
       no_setup,
       {"-o", "/dev/null"},
       false,
       false,
       0,
       summary,
       "",
       {}},
      {"a device node is written in place, as root too",
       null_node,
       {"-o", "null"},
       false,
       true,
       0,
       summary,
       "",
       {"null: (device)"}},
      {"-o - writes the profile on standard output, the summary on "
       "standard error",
       old_profile,
       {"-o", "-", "--packets", "p.txt"},
       false,
       false,
       0,
       profile,
       summary,
       {"p.txt: 0644 "
        "seq\ttimestamp\tarrival\tdelta_ms\tjitter_ms\ttransit_ms\tdelay_ms\t"
        "status\n"
        "65533\t4294967000\t1700000000.003000000\t\t\t3.000000\t3\tok\n"
        "65534\t4294967160\t1700000000.020000000\t17.000\t0.188\t0.000000\t0\t"
        "ok\n"
        "65535\t24\t1700000000.045000000\t25.000\t0.488\t5.000000\t5\tok\n"
        "1\t344\t1700000000.092000000\t47.000\t0.895\t12.000000\t12\tok\n"
        "3\t664\t1700000000.120000000\t28.000\t1.589\t0.000000\t0\tok\n"
        "2\t504\t1700000000.130000000\t10.000\t3.365\t30.000000\t30\t"
        "reordered\n"
        "4\t824\t1700000000.144000000\t14.000\t4.780\t4.000000\t4\tok\n"
        "2\t504\t1700000000.131000000\t-13.000\t6.168\t31.000000\t31\t"
        "duplicate\n"}},
      {"/dev/stdout on a file is standard output, the summary after the "
       "profile",
       no_setup,
       {"-o", "/dev/stdout"},
       false,
       false,
       0,
       std::string(profile) + summary,
       "",
       {}},
      {"a read-only folder refuses the profile before the capture is read, "
       "but to root",
       read_only_folder,
       {"-o", "ro/p.txt"},
       false,
       false,
       root ? 0 : 254,
       root ? summary_naming("ro/p.txt") : "",
       root ? "" : "rtp2profile: unable to open ro/p.txt: Permission denied\n",
       {"ro: (folder)", root ? std::string("ro/p.txt: 0644 ") + profile : ""}},
      {"a file as a folder refuses the profile before the capture is read",
       plain_file,
       {"-o", "plain/p.txt", "--sent", "plain"},
       false,
       false,
       254,
       "",
       "rtp2profile: unable to open plain/p.txt: Not a directory\n",
       {"plain: 0644 plain\n"}},
      {"a name of 255 bytes is taken",
       no_setup,
       {"-o", longest_name},
       false,
       false,
       0,
       summary_naming(longest_name),
       "",
       {longest_name + ": 0644 " + profile}},
      {"a failed standard output keeps the old profile",
       old_profile,
       {"-o", "p.txt"},
       true,
       false,
       252,
       "",
       "rtp2profile: unable to write standard output\n",
       {"p.txt: 0644 old\n"}},
      {"a failed standard output holding the profile says why",
       old_profile,
       {"-o", "-", "--packets", "p.txt"},
       true,
       false,
       252,
       "",
       "rtp2profile: unable to write standard output: No space left on "
       "device\n",
       {"p.txt: 0644 old\n"}},
  };
}

TEST(Rtp2profileOutputs, WritesEachKindOfTargetAsAUnixToolDoes) {
  // New files get 0644 whatever the suite's own umask.
  const mode_t mask = umask(022);
  for (const output_case& c : output_cases()) {
    SCOPED_TRACE(c.name);
    if (c.as_root_only && !running_as_root()) continue;
    const fs::path folder = make_temporary_folder();
    ASSERT_TRUE(write_capture((folder / "call.pcap").string(), DLT_EN10MB,
                              call_frames()));
    c.setup(folder);
    std::string read;
    std::thread reader;
    if (c.setup == fifo) {
      reader = std::thread([&folder, &read] {
        read = file_bytes(folder / "fifo").value_or("(unread)");
      });
    }
    program_run run{{"-i", "call.pcap"}, folder};
    run.args.insert(run.args.end(), c.args.begin(), c.args.end());
    run.output_to_full = c.output_to_full;
    const process_result result = run_program(tool, run);
    if (reader.joinable()) {
      reader.join();
      EXPECT_EQ(read, profile);
    }
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.error, c.error);
    std::vector<std::string> files = c.files;
    files.erase(std::remove(files.begin(), files.end(), ""), files.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(listing(folder), files);
    chmod(folder.c_str(), 0700);
    if (fs::exists(folder / "ro")) chmod((folder / "ro").c_str(), 0700);
    fs::remove_all(folder);
  }
  umask(mask);
}

TEST(Rtp2profileOutputs, RemovesOnlyItsOwnOldLeftoversInTheFolderItWrites) {
  const fs::path folder = make_temporary_folder();
  ASSERT_TRUE(write_capture((folder / "call.pcap").string(), DLT_EN10MB,
                            call_frames()));
  fs::create_directory(folder / "out");
  const std::vector<std::string> names = {
      ".profile2pattern-Old123", ".profile2pattern-New123",
      "stream-1.txt.Old123", "p.txt.Old123"};
  for (const std::string& name : names) {
    std::ofstream(folder / name) << "left\n";
    std::ofstream(folder / "out" / name) << "left\n";
  }
  const timeval old = {time(nullptr) - 2 * 24 * 60 * 60, 0};
  const timeval times[2] = {old, old};
  for (const std::string& name : {names[0], names[2], names[3]}) {
    ASSERT_EQ(utimes((folder / name).c_str(), times), 0);
    ASSERT_EQ(utimes((folder / "out" / name).c_str(), times), 0);
  }
  EXPECT_EQ(
      run_program(tool, {{"-i", "call.pcap", "-o", "p.txt"}, folder}).status,
      0);
  EXPECT_EQ(
      run_program(tool, {{"-i", "call.pcap", "--all", "-o", "out"}, folder})
          .status,
      0);
  for (const fs::path& where : {folder, folder / "out"}) {
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(fs::exists(where / names[i]), i != 0) << where / names[i];
    }
  }
  EXPECT_EQ(file_bytes(folder / "out" / "stream-1.txt"), profile);
  fs::remove_all(folder);
}

TEST(Rtp2profileOutputs, RefusesAFolderForEveryProfileItCannotWriteInto) {
  if (running_as_root()) GTEST_SKIP() << "root writes into any folder";
  const fs::path folder = make_temporary_folder();
  ASSERT_TRUE(write_capture((folder / "call.pcap").string(), DLT_EN10MB,
                            call_frames()));
  read_only_folder(folder);
  const process_result result =
      run_program(tool, {{"-i", "call.pcap", "--all", "-o", "ro"}, folder});
  EXPECT_EQ(result.status, 254);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error,
            "rtp2profile: unable to write into the folder ro: Permission "
            "denied\n");
  chmod((folder / "ro").c_str(), 0700);
  fs::remove_all(folder);
}
#endif

TEST(Rtp2profileOutputs, TakesNoFolderOnStandardOutput) {
  const fs::path folder = make_temporary_folder();
  const process_result result =
      run_program(tool, {{"-i", "call.pcap", "--all", "-o", "-"}, folder});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.error,
            native_text("rtp2profile: --all writes its profiles into a "
                        "folder: -o - names none\n"));
  fs::remove_all(folder);
}

TEST(Rtp2profileOutputs, PipesItsProfileToTheConverter) {
#if defined(_WIN32)
  GTEST_SKIP() << "the process runner pipes standard input on POSIX only";
#else
  // rtp2profile -i call.pcapng -o - | profile2pattern -i - --whole -l 3 ...
  const fs::path folder = make_temporary_folder();
  const fs::path examples = PROFILE2PATTERN_EXAMPLES;
  const process_result profiled = run_program(
      tool, {{"-i", (examples / "call.pcapng").string(), "-o", "-"}, folder});
  ASSERT_EQ(profiled.status, 0) << profiled.error;
  EXPECT_EQ(profiled.output, file_bytes(examples / "call.txt").value_or(""));
  const std::vector<std::string> args = {"--whole", "-l", "3", "-o"};
  std::vector<std::string> piped = {"-i", "-"};
  piped.insert(piped.end(), args.begin(), args.end());
  piped.push_back("piped.pattern");
  std::vector<std::string> from_file = {"-i", (examples / "call.txt").string()};
  from_file.insert(from_file.end(), args.begin(), args.end());
  from_file.push_back("file.pattern");
  const process_result through_pipe =
      run_program(converter, {piped, folder, profiled.output});
  const process_result from_its_file =
      run_program(converter, {from_file, folder});
  EXPECT_EQ(through_pipe.status, 0);
  EXPECT_EQ(through_pipe.output, from_its_file.output);
  EXPECT_EQ(through_pipe.error, from_its_file.error);
  EXPECT_EQ(file_bytes(folder / "piped.pattern"),
            file_bytes(folder / "file.pattern"));
  fs::remove_all(folder);
#endif
}

}  // namespace
}  // namespace profile2pattern
