// The tool end to end, as a build script sees it: for each case the whole standard output,
// an empty standard error, the exit status, and every file left in the folder.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/mount.h>
#include <sys/xattr.h>
#endif

#include <fstream>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_common.hpp"
#include "cli_fixtures.hpp"
#include "no_unnamed_files.hpp"
#include "unusual_names.hpp"

namespace cli {
namespace {

// Where a case can run: some need machinery only POSIX systems have, some show what
// Windows does instead.
enum class platform { any, posix, windows };

#if defined(_WIN32)
constexpr platform this_platform = platform::windows;
#else
// The case table is one list for both platforms: a case meant for the other one is still compiled
// and registered, and the test body skips it by comparing its runs_on with this constant. That is
// why actions calling POSIX functions need POSIX_ONLY as well as only_on().
constexpr platform this_platform = platform::posix;
#endif

using folder_action = std::function<void(const std::string& folder)>;

// One run of the tool and what it must leave, set up by name:
//   scenario("OnePixel").file("in.raw", "...").run({"in.raw", "out.raw"})
//       .prints(converted).exits(0).leaves({...})
struct scenario {
  // Only the name is required; everything else starts at a default that the setters below change.
  // gtest takes the name as the test's suffix, so it must be unique in the table and made of
  // letters, digits or underscores, and it also names the case's folder. Each setter returns a
  // reference to the same object, so a chain begun on a temporary has to be copied before the full
  // expression ends, as the list in cases() does.
  explicit scenario(const char* case_name) : name(case_name) {}

  // Set-up.
  scenario& file(const std::string& file_name, const std::string& content) {
    // Keyed by name, so a second call with the same name replaces the first content. A literal
    // passed here becomes a string that ends at its first zero byte: "\x08\x00\x00\x01" would
    // arrive as one byte, which is why such contents are built with an explicit length,
    // std::string("...", 4).
    before[file_name] = content;
    return *this;
  }
  scenario& run(std::vector<std::string> args) {
    // The arguments after the program's own name. Plain names such as in.raw are found because the
    // test body makes the case's folder the working directory of the run.
    arguments = std::move(args);
    return *this;
  }
  scenario& invoked_as(std::string argv0) {
    // What the run sees as its own name. The usage text echoes it, so the cases that expect that
    // text set it to a known value, with path separators and odd spelling included.
    invocation_name = std::move(argv0);
    return *this;
  }
  scenario& prepare(folder_action action) {
    // Called once the files of file() are written and before the tool starts, so it can link,
    // chmod or mount over them. A GTEST_SKIP or a failed ASSERT inside it leaves only the action
    // itself; the test body looks for both afterwards and stops there.
    prepare_action = std::move(action);
    return *this;
  }
  scenario& as_unprivileged_user() {
    // Only the run changes user. The set-up and the checks stay with the user who runs the tests,
    // so prepare() has to open up whatever the run is meant to reach.
    unprivileged = true;
    return *this;
  }
  scenario& with_file_size_limit(long long bytes) {
    // The limit counts for every file the run writes, captured standard output included, so it
    // must leave room for the expected messages as well as cut the texels short.
    file_size_limit = bytes;
    return *this;
  }
  scenario& output_to_closed_pipe() {
    // Nothing can be captured in this mode, so the test body expects an empty output whatever
    // prints() was given. The exit status is still compared, which is the point of such a case.
    closed_output = true;
    return *this;
  }
  // Standard output is a pipe; what came through it is what the case prints.
  scenario& output_through_pipe() {
    piped_output = true;
    return *this;
  }
  // A descriptor that prepare() opened, open at the same number in the run.
  scenario& keeps_descriptor(int number) {
    // The number has to be one that neither the test process nor the run uses for something else,
    // since both sides refer to the same descriptor by it.
    kept_descriptors.push_back(number);
    return *this;
  }
  scenario& only_on(platform p, const char* what_it_needs) {
    // The text completes the skip message "needs ..., which this system lacks". The pointer is
    // stored, not the characters, and is read when the test runs, long after the table was built:
    // pass a string literal.
    runs_on = p;
    needs = what_it_needs;
    return *this;
  }
  // Closed when the tool starts, as `>&-` and `<&-` leave them.
  scenario& closes_descriptor(int number) {
    // Closing descriptor 1 also changes what the test body expects to capture: nothing, as with
    // output_to_closed_pipe().
    closed_descriptors.push_back(number);
    return *this;
  }
  // In a user namespace of its own that maps the runner alone (as `unshare -r`).
  scenario& in_user_namespace() {
    // Together with as_unprivileged_user() the namespace belongs to the unprivileged user, which
    // some kernels refuse while they allow it to root. The test body therefore asks about exactly
    // the combination the case uses.
    user_namespace = true;
    return *this;
  }
  // With an empty folder where /proc was; `links_need_capability` also refuses linkat's
  // AT_EMPTY_PATH form, as kernels before 6.10 refuse it to a user without the capability.
  scenario& without_proc(bool links_need_capability) {
    // The two flags are checked apart in the test body: hiding /proc takes root and a mount
    // namespace, refusing the link form takes a seccomp filter, and a case is skipped when either
    // one it asks for cannot be had.
    no_proc = true;
    no_empty_path_links = links_need_capability;
    return *this;
  }
  // Mounts and attributes that only root may set up.
  scenario& needs_root(const char* what_for) {
    // The pointer doubles as the flag: null means that no root is needed, anything else is the end
    // of the skip message "needs root for ...". Like the text of only_on(), it must outlive the
    // table.
    root_for = what_for;
    return *this;
  }

  // Expectations.
  scenario& prints(std::string after_banner) {
    // Leave the banner out, since the test body puts it in front of this text before comparing.
    // Texels sent to standard output belong here too, ahead of the closing message, in the order
    // they are written.
    expected_output = std::move(after_banner);
    return *this;
  }
  scenario& exits(int status) {
    // Each case has to call this. The default of -1 is no exit status a POSIX process can end with
    // (0 to 255), so a case that forgets it fails there instead of passing by accident.
    expected_status = status;
    return *this;
  }
  // Every entry left in the folder and below it, with the content of each small file.
  scenario& leaves(file_map entries) {
    // An empty map is an expectation too: leaves({}) demands an empty folder, while never calling
    // leaves() turns the comparison off. An entry of std::nullopt asks only that the name is
    // there, as for folders, pipes and the huge sparse sources, whose content is not compared.
    after = std::move(entries);
    return *this;
  }
  // The folder exactly as it was set up by file().
  scenario& leaves_files_as_they_were() {
    // Takes its copy now, so every file() call must come before it in the chain. Whatever
    // prepare() adds to the folder is not in the copy and would count as a difference.
    after = file_map();
    // A string turns into an engaged optional here, so contents are compared as well as names.
    // With in.raw alone set up, the map is {in.raw: its bytes}, and an out.raw or a forgotten
    // temporary in the folder fails the case.
    for (const auto& [file_name, content] : before) (*after)[file_name] = content;
    return *this;
  }
  scenario& verify(folder_action action) {
    // Called after the run and before the folder is compared with leaves(), so a file this action
    // makes for its own use has to be removed by it again.
    verify_action = std::move(action);
    return *this;
  }

  std::string name;
  std::map<std::string, std::string> before;
  std::vector<std::string> arguments;
  std::string invocation_name;
  folder_action prepare_action;
  bool unprivileged = false;
  // Stays at -1 for the cases that ask for no limit, and is handed to the launcher as it is.
  long long file_size_limit = -1;
  bool closed_output = false;
  bool piped_output = false;
  std::vector<int> kept_descriptors;
  std::vector<int> closed_descriptors;
  bool user_namespace = false;
  bool no_proc = false;
  bool no_empty_path_links = false;
  platform runs_on = platform::any;
  const char* needs = "";
  const char* root_for = nullptr;
  std::string expected_output;
  int expected_status = -1;
  // Without a value the folder is not compared by the test body. The cases on a small tmpfs or a
  // FUSE mount leave it so and check the folder in verify() instead.
  std::optional<file_map> after;
  folder_action verify_action;
};

#if defined(_WIN32)
// Cases that only run on POSIX systems never prepare or verify there.
#define POSIX_ONLY(...) nullptr
#else
// Variadic because the preprocessor splits macro arguments at commas that no parentheses enclose,
// such as those in a lambda's capture list or between declarators. On Windows the lambda vanishes,
// so mkfifo and chmod need not exist there, and the nullptr left in its place makes an empty
// std::function, which the test body does not call.
#define POSIX_ONLY(...) __VA_ARGS__
#endif

// A replaced destination of the texels of `bytes` varied source bytes.
scenario converts(const char* name, std::size_t bytes) {
  // The count need not be a multiple of 3. Only whole pixels give texels, two bytes each: 3 *
  // piece_pixels - 1 source bytes hold piece_pixels - 1 pixels and two spare bytes, so the
  // destination must be 2 * (piece_pixels - 1) bytes long. The old content in out.raw makes sure
  // that a replacement is tested, not a first write.
  const std::string pixels = varied_pixels(bytes);
  return scenario(name).file("in.raw", pixels).file("out.raw", "old").run({"in.raw", "out.raw"})
      .prints(converted).exits(0).leaves({{"in.raw", pixels}, {"out.raw", reference_texels(pixels)}});
}

// Names beyond ASCII (tests/unusual_names.hpp), each in every place a name takes: the source
// (there and missing), the destination (new and replaced), a folder of both, and a message.
// The look-alike beside it must be left as it was, and the division slashes must not take the
// run out of the folder.
std::vector<scenario> name_cases() {
  using folder = const std::string&;
  // The look-alike's bytes differ from the name's own file's, so that reading one for the other
  // shows in the texels.
  const std::string other_pixels = text_mode_pixels;
  std::vector<scenario> made;
  for (const names::unusual_name& n : names::unusual_names()) {
    const std::string tag = n.tag;
    const std::string name = n.name;
    const std::string look_alike = n.look_alike;
    // Everything else of the folder, as it was: the look-alike, and nothing above the folder.
    const auto with_others = [look_alike, other_pixels](file_map entries) {
      if (!look_alike.empty()) entries[look_alike] = other_pixels;
      return entries;
    };
    // The case's folder holds the run's folder and what the run printed, nothing else.
    const auto nothing_above = [](folder f) {
      file_map above = folder_contents(f + "/..");
      for (const char* known : {"work", "stdout.captured", "stderr.captured"}) above.erase(known);
      for (const auto& [entry, content] : above) {
        if (entry.rfind("work/", 0) != 0) ADD_FAILURE() << entry << " written outside the folder";
      }
    };
    const auto folder_of = [look_alike, other_pixels](const std::string& dir, bool with_old) {
      return [dir, with_old, look_alike, other_pixels](folder f) {
        ASSERT_TRUE(fs::create_directory(fs::u8path(f + "/" + dir)));
        write_file(f + "/" + dir + "/in.raw", red_then_blue);
        if (with_old) write_file(f + "/" + dir + "/out.raw", "old");
        if (!look_alike.empty()) {
          ASSERT_TRUE(fs::create_directory(fs::u8path(f + "/" + look_alike + ".d")));
          write_file(f + "/" + look_alike + ".d/out.raw", other_pixels);
        }
      };
    };
    // The look-alike of a folder is the look-alike's name with ".d", as the folder's is.
    const auto with_other_folder = [look_alike, other_pixels](file_map entries) {
      if (!look_alike.empty()) {
        entries[look_alike + ".d"] = std::nullopt;
        entries[look_alike + ".d/out.raw"] = other_pixels;
      }
      return entries;
    };
    const std::string dir = name + ".d";
    const auto base = [tag, look_alike, other_pixels](const char* what) {
      scenario c(("Name" + tag + what).c_str());
      if (!look_alike.empty()) c.file(look_alike, other_pixels);
      return c;
    };
    made.push_back(base("Source").file(name, red_then_blue).run({name, "out.raw"})
                       .prints(converted).exits(0)
                       .leaves(with_others({{name, red_then_blue}, {"out.raw", red_then_blue_texels}}))
                       .verify(nothing_above));
    made.push_back(base("MissingSource").run({name, "out.raw"})
                       .prints(not_found(name)).exits(1).leaves(with_others({})).verify(nothing_above));
    made.push_back(base("NewDestination").file("in.raw", red_then_blue).run({"in.raw", name})
                       .prints(converted).exits(0)
                       .leaves(with_others({{"in.raw", red_then_blue}, {name, red_then_blue_texels}}))
                       .verify(nothing_above));
    made.push_back(base("ReplacedDestination").file("in.raw", red_then_blue).file(name, "old")
                       .run({"in.raw", name}).prints(converted).exits(0)
                       .leaves(with_others({{"in.raw", red_then_blue}, {name, red_then_blue_texels}}))
                       .verify(nothing_above));
    made.push_back(base("FolderNewDestination").file("in.raw", red_then_blue).run({"in.raw", dir + "/out.raw"})
                       .prepare(folder_of(dir, false)).prints(converted).exits(0)
                       .leaves(with_others(with_other_folder({{"in.raw", red_then_blue}, {dir, std::nullopt},
                                                              {dir + "/in.raw", red_then_blue},
                                                              {dir + "/out.raw", red_then_blue_texels}})))
                       .verify(nothing_above));
    made.push_back(base("FolderReplacedDestination").run({dir + "/in.raw", dir + "/out.raw"})
                       .prepare(folder_of(dir, true)).prints(converted).exits(0)
                       .leaves(with_others(with_other_folder({{dir, std::nullopt}, {dir + "/in.raw", red_then_blue},
                                                  {dir + "/out.raw", red_then_blue_texels}})))
                       .verify(nothing_above));
    // The name in a message, as given: a destination in a folder that is not there.
    made.push_back(base("InMessage").file("in.raw", red_then_blue)
                       .run({"in.raw", dir + "/out.raw"}).prints(open_problem(dir + "/out.raw")).exits(1)
                       .leaves(with_others({{"in.raw", red_then_blue}})).verify(nothing_above));
  }
  for (scenario& c : made) c.only_on(platform::windows, "a command line in UTF-16 and an ANSI code page");
  return made;
}

std::vector<scenario> cases() {
  using folder = const std::string&;
  // Many pieces of the run and several of the store's in-place copy (128 KiB of texels), in
  // bytes of varied pixels and two trailing bytes.
  const std::size_t many_pieces = 3 * std::max<std::size_t>(2 * piece_pixels + 1, 200001) + 2;
  const std::string many_pieces_pixels = varied_pixels(many_pieces);
  const std::string many_pieces_texels = reference_texels(many_pieces_pixels);
#if defined(__linux__)
  const std::string lying_source = shorter_than_its_size();
  const std::string source_that_lies = lying_source.empty() ? "/sys/none-found" : lying_source;
  // A name long enough that a descriptor's link to it passes 64 bytes wherever the tests run.
  const std::string long_name = repeat('l', 72) + ".raw";
  // Beyond what a run starts with, and the same in the test and in the run.
  constexpr int kept = 37;
  // A default list that grants the user nobody everything, where a plain create would give the
  // file its mode's bits in the mask, and the group read.
  const std::string granting_default =
      access_list({{acl_owner, 6}, {acl_user, 7, nobody}, {acl_group, 5}, {acl_mask, 7}, {acl_others, 4}});
  // Lets user 1, whom a user namespace of nobody's does not map, read the file.
  const std::string reading_for_user_1 =
      access_list({{acl_owner, 6}, {acl_user, 4, 1}, {acl_group, 4}, {acl_mask, 4}, {acl_others, 4}});
#endif
  std::vector<scenario> all = {
      scenario("NoArguments").invoked_as("./Tools/TinCtor")
          .prints(help + "\n Usage ./Tools/TinCtor" + usage_tail).exits(2).leaves({}),
      scenario("OneArgument").file("in.raw", red_then_blue).run({"in.raw"})
          .invoked_as("C:\\Odd Path\\TINCTOR.EXE")
          .prints(help + "\n Usage C:\\Odd Path\\TINCTOR.EXE" + usage_tail).exits(2)
          .leaves_files_as_they_were(),
      scenario("ThreeArguments").file("in.raw", red_then_blue).run({"in.raw", "out.raw", "extra"})
          .invoked_as("tinctor").prints(help + "\n Usage tinctor" + usage_tail).exits(2)
          .leaves_files_as_they_were(),
      scenario("MissingSource").run({"missing.raw", "out.raw"})
          .prints(not_found("missing.raw")).exits(1).leaves({}),
      scenario("EmptySource").file("in.raw", "").run({"in.raw", "out.raw"})
          .prints(out_of_memory).exits(1).leaves_files_as_they_were(),
      scenario("OneByteSource").file("in.raw", "\xff").run({"in.raw", "out.raw"})
          .prints(out_of_memory).exits(1).leaves_files_as_they_were(),
      scenario("TwoByteSource").file("in.raw", "\xff\xff").run({"in.raw", "out.raw"})
          .prints(out_of_memory).exits(1).leaves_files_as_they_were(),
      scenario("OnePixel").file("in.raw", "\xff\xff\xff").run({"in.raw", "out.raw"})
          .prints(converted).exits(0)
          .leaves({{"in.raw", "\xff\xff\xff"}, {"out.raw", "\xff\xff"}}),
      scenario("OnePixelAndOneByte").file("in.raw", std::string("\x08\x00\x00\x01", 4))
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", std::string("\x08\x00\x00\x01", 4)}, {"out.raw", "\x08\x01"}}),
      scenario("OnePixelAndTwoBytes").file("in.raw", std::string("\x00\x00\x08\xff\xff", 5))
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", std::string("\x00\x00\x08\xff\xff", 5)},
                   {"out.raw", std::string("\x00\x03", 2)}}),
      scenario("TextModeBytesPassThrough").file("in.raw", text_mode_pixels)
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", text_mode_pixels}, {"out.raw", text_mode_texels}}),
      scenario("SameFileForBoth").file("in.raw", red_then_blue).run({"in.raw", "in.raw"})
          .prints(converted).exits(0).leaves({{"in.raw", red_then_blue_texels}}),
      scenario("LongerDestinationIsReplaced").file("in.raw", red_then_blue)
          .file("out.raw", repeat('x', 100)).run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}}),
      scenario("MissingDestinationFolder").file("in.raw", red_then_blue)
          .run({"in.raw", "no/such/out.raw"}).prints(open_problem("no/such/out.raw")).exits(1)
          .leaves_files_as_they_were(),
      scenario("EmptyDestinationName").file("in.raw", red_then_blue).run({"in.raw", ""})
          .prints(open_problem("")).exits(1).leaves_files_as_they_were(),
      scenario("PathsAreEchoedLiterally").run({"100% %s %n \xc3\xa9t\xc3\xa9.raw", "out.raw"})
          .prints(not_found("100% %s %n \xc3\xa9t\xc3\xa9.raw")).exits(1).leaves({}),
      scenario("OddDestinationNameIsKept").file("in.raw", red_then_blue)
          .run({"in.raw", "out %d \xc3\xbc.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out %d \xc3\xbc.raw", red_then_blue_texels}}),
      scenario("OddDestinationNameInMessage").file("in.raw", red_then_blue)
          .run({"in.raw", "%s dir/%n.raw"}).prints(open_problem("%s dir/%n.raw")).exits(1)
          .leaves_files_as_they_were(),
      scenario("SourceOfTwoGibibytes").run({"big.raw", "out.raw"}).prints(no_length).exits(1)
          .leaves({{"big.raw", std::nullopt}})
          .prepare([](folder f) { make_sparse(f + "/big.raw", 1ull << 31); }),
      scenario("SourceOfFourGibibytesAndOnePixel").run({"big.raw", "out.raw"}).prints(no_length)
          .exits(1).leaves({{"big.raw", std::nullopt}})
          .prepare([](folder f) { make_sparse(f + "/big.raw", (1ull << 32) + 3); }),
      // A source read in several pieces, ending in a short one, on and off a pixel's edge.
      converts("SourceOfOnePieceLessOneByte", 3 * piece_pixels - 1),
      converts("SourceOfOnePieceExactly", 3 * piece_pixels),
      converts("SourceOfOnePieceAndOneByte", 3 * piece_pixels + 1),
      converts("SourceOfTwoPiecesAndAPixelAndTwoBytes", 6 * piece_pixels + 5),
      scenario("LongestDestinationNameIsReplaced").file("in.raw", red_then_blue)
          .file(longest_name, "old").run({"in.raw", longest_name}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {longest_name, red_then_blue_texels}}),

      // Where POSIX systems and Windows differ.
      scenario("FolderAsSource").run({"sub", "out.raw"}).prints(read_error("sub")).exits(1)
          .leaves({{"sub", std::nullopt}})
          .prepare([](folder f) { fs::create_directory(f + "/sub"); })
          .only_on(platform::posix, "a folder that opens for reading"),
      scenario("FolderAsSourceOnWindows").run({"sub", "out.raw"}).prints(not_found("sub")).exits(1)
          .leaves({{"sub", std::nullopt}})
          .prepare([](folder f) { fs::create_directory(f + "/sub"); })
          .only_on(platform::windows, "a folder that cannot be opened as a file"),
      scenario("NullDeviceDestination").file("in.raw", red_then_blue).run({"in.raw", "/dev/null"})
          .prints(converted).exits(0).leaves_files_as_they_were()
          .only_on(platform::posix, "/dev/null"),
      scenario("NulDestination").file("in.raw", red_then_blue).run({"in.raw", "NUL"})
          .prints(converted).exits(0).leaves_files_as_they_were()
          .only_on(platform::windows, "NUL"),
      scenario("FullDeviceDestination").file("in.raw", red_then_blue).run({"in.raw", "/dev/full"})
          .prints(write_error("/dev/full")).exits(1).leaves_files_as_they_were()
          .only_on(platform::posix, "/dev/full"),
      scenario("ReadOnlyAttributeKeepsTheDestination").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).prints(open_problem("out.raw"))
          .exits(1).leaves_files_as_they_were()
          .prepare([](folder f) {
            fs::permissions(f + "/out.raw", fs::perms::owner_write | fs::perms::group_write |
                                                 fs::perms::others_write,
                            fs::perm_options::remove);
            // wine run by root maps the attribute to permission bits that root passes over.
            if (std::ofstream(f + "/out.raw", std::ios::app).is_open()) {
              GTEST_SKIP() << "this system lets the tests write a read-only file (wine as root)";
            }
          })
          .only_on(platform::windows, "a read-only attribute that binds everyone"),
      scenario("PipeAsSource").run({"fifo", "out.raw"}).prints(not_positioned).exits(1)
          .leaves({{"fifo", std::nullopt}})
          .prepare(POSIX_ONLY([](folder f) { ASSERT_EQ(mkfifo((f + "/fifo").c_str(), 0644), 0); }))
          .only_on(platform::posix, "named pipes"),
      scenario("PipeDestinationWhoseReaderQuits").file("in.raw", varied_pixels(300000))
          .run({"in.raw", "fifo"}).prints(write_error("fifo")).exits(1)
          .leaves({{"in.raw", varied_pixels(300000)}, {"fifo", std::nullopt}})
          .prepare(POSIX_ONLY([](folder f) {
            ASSERT_EQ(mkfifo((f + "/fifo").c_str(), 0666), 0);
            start_quitting_reader(f + "/fifo");
          }))
          .only_on(platform::posix, "named pipes"),
      scenario("ClosedStandardOutputKeepsTheStatus").file("in.raw", red_then_blue)
          .run({"in.raw", "out.raw"}).output_to_closed_pipe().prints("").exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .only_on(platform::posix, "pipes as standard output"),
      scenario("SymbolicLinkDestinationReplacesItsTarget").file("in.raw", red_then_blue)
          .file("target.raw", "old").run({"in.raw", "link.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"target.raw", red_then_blue_texels},
                   {"link.raw", red_then_blue_texels}})
          .prepare([](folder f) { fs::create_symlink("target.raw", f + "/link.raw"); })
          .verify([](folder f) { EXPECT_TRUE(fs::is_symlink(f + "/link.raw")) << "the link was replaced"; })
          .only_on(platform::posix, "symbolic links without special rights"),
      scenario("DanglingLinkGetsItsTargetCreated").file("in.raw", red_then_blue)
          .run({"in.raw", "link.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"sub", std::nullopt},
                   {"sub/new.raw", red_then_blue_texels}, {"link.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            fs::create_directory(f + "/sub");
            fs::create_symlink("sub/new.raw", f + "/link.raw");
          })
          .verify([](folder f) { EXPECT_TRUE(fs::is_symlink(f + "/link.raw")) << "the link was replaced"; })
          .only_on(platform::posix, "symbolic links without special rights"),
      scenario("LinkIntoAMissingFolder").file("in.raw", red_then_blue).run({"in.raw", "link.raw"})
          .prints(open_problem("link.raw")).exits(1).leaves({{"in.raw", red_then_blue}, {"link.raw", std::nullopt}})
          .prepare([](folder f) { fs::create_symlink("no/such/out.raw", f + "/link.raw"); })
          .only_on(platform::posix, "symbolic links without special rights"),
      scenario("LinkToAHardLinkedFileWritesEveryName").file("in.raw", red_then_blue)
          .file("target.raw", "old").run({"in.raw", "link.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"target.raw", red_then_blue_texels},
                   {"other.raw", red_then_blue_texels}, {"link.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            fs::create_hard_link(f + "/target.raw", f + "/other.raw");
            fs::create_symlink("target.raw", f + "/link.raw");
          })
          .only_on(platform::posix, "symbolic and hard links"),
      scenario("HardLinkedDestinationIsWrittenForEveryName").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels},
                   {"other.raw", red_then_blue_texels}})
          .prepare([](folder f) { fs::create_hard_link(f + "/out.raw", f + "/other.raw"); })
          .only_on(platform::posix, "hard links on every file system"),
      scenario("HardLinkedSourceAndDestination").file("in.raw", red_then_blue)
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue_texels}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { fs::create_hard_link(f + "/in.raw", f + "/out.raw"); })
          .only_on(platform::posix, "hard links on every file system"),
      // The copy from the scratch file goes on from where the last piece ended.
      scenario("HardLinkedDestinationOfManyPiecesIsWrittenWhole").file("in.raw", many_pieces_pixels)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", many_pieces_pixels}, {"out.raw", many_pieces_texels},
                   {"other.raw", many_pieces_texels}})
          .prepare([](folder f) { fs::create_hard_link(f + "/out.raw", f + "/other.raw"); })
          .only_on(platform::posix, "hard links on every file system"),
      // A relative target names a file beside the link, not in the working folder.
      scenario("LinkInASubfolderIsResolvedFromThatFolder").file("in.raw", red_then_blue)
          .file("target.raw", "decoy").run({"in.raw", "sub/link.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"target.raw", "decoy"}, {"sub", std::nullopt},
                   {"sub/target.raw", red_then_blue_texels}, {"sub/link.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            fs::create_directory(f + "/sub");
            write_file(f + "/sub/target.raw", "old");
            fs::create_symlink("target.raw", f + "/sub/link.raw");
          })
          .verify([](folder f) { EXPECT_TRUE(fs::is_symlink(f + "/sub/link.raw")) << "the link was replaced"; })
          .only_on(platform::posix, "symbolic links without special rights"),
      scenario("NewDestinationGetsPlainCreatePermissions").file("in.raw", red_then_blue)
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .verify(POSIX_ONLY([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0644u); }))
          .only_on(platform::posix, "permission bits"),
      scenario("ReplacedDestinationKeepsItsPermissions").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare(POSIX_ONLY([](folder f) { ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0604), 0); }))
          .verify(POSIX_ONLY([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0604u); }))
          .only_on(platform::posix, "permission bits"),
      scenario("WriteCutShortKeepsTheOldDestination").file("in.raw", repeat('\x80', 300))
          .file("out.raw", "old").run({"in.raw", "out.raw"}).with_file_size_limit(64)
          .prints(write_error("out.raw")).exits(1).leaves_files_as_they_were()
          .only_on(platform::posix, "file-size limits"),
      // The limit leaves room for the message on standard output, which it binds too.
      scenario("WriteCutShortKeepsTheOldDestinationOfTheLongestName").file("in.raw", repeat('\x80', 3000))
          .file(longest_name, "old").run({"in.raw", longest_name}).with_file_size_limit(512)
          .prints(write_error(longest_name)).exits(1).leaves_files_as_they_were()
          .only_on(platform::posix, "file-size limits"),
      // In place, the room is asked for before the old content is touched.
      scenario("WriteCutShortInPlaceKeepsTheOldContent").file("in.raw", repeat('\x80', 300))
          .file("out.raw", "old").run({"in.raw", "out.raw"}).with_file_size_limit(64)
          .prints(write_error("out.raw")).exits(1)
          .leaves({{"in.raw", repeat('\x80', 300)}, {"out.raw", "old"}, {"other.raw", "old"}})
          .prepare([](folder f) { fs::create_hard_link(f + "/out.raw", f + "/other.raw"); })
          .only_on(platform::posix, "file-size limits"),
      scenario("ReadOnlyDestinationIsLeftAlone").file("in.raw", red_then_blue).file("out.raw", "old")
          .run({"in.raw", "out.raw"}).as_unprivileged_user().prints(open_problem("out.raw")).exits(1)
          .leaves_files_as_they_were()
          .prepare(POSIX_ONLY([](folder f) { ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0444), 0); }))
          .verify(POSIX_ONLY([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0444u); }))
          .only_on(platform::posix, "switching to an unprivileged user"),
      scenario("ClosedFolderFallsBackToWritingInPlace").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).as_unprivileged_user()
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare(POSIX_ONLY([](folder f) {
            ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0666), 0);
            ASSERT_EQ(chmod(f.c_str(), 0555), 0);
            undo_list.push_back([f] { chmod(f.c_str(), 0777); });
          }))
          .only_on(platform::posix, "switching to an unprivileged user"),
#if defined(__linux__)
      // Owner, group and access-control list of a replaced file.
      scenario("RootKeepsTheOwnerOfAReplacedFile").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).needs_root("giving a file to another user")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { change_owner(f + "/out.raw", nobody, nobody); })
          .verify([](folder f) {
            EXPECT_EQ(owner_of(f + "/out.raw"), nobody);
            EXPECT_EQ(group_of(f + "/out.raw"), nobody);
          }),
      scenario("SetGroupIdFolderKeepsTheFilesGroup").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).as_unprivileged_user()
          .needs_root("a folder of root's group that hands it to new files")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            change_owner(f, 0, 0);
            ASSERT_EQ(chmod(f.c_str(), 02777), 0);
            change_owner(f + "/out.raw", nobody, nobody);
            ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0640), 0);
          })
          .verify([](folder f) {
            EXPECT_EQ(group_of(f + "/out.raw"), nobody) << "handed to the folder's group";
            EXPECT_EQ(mode_of(f + "/out.raw"), 0640u);
          }),
      scenario("AccessControlListIsKept").file("in.raw", red_then_blue).file("out.raw", "old")
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { give_access_list(f + "/out.raw"); })
          .verify([](folder f) { EXPECT_EQ(access_list_of(f + "/out.raw"), denying_access_list()); }),
      scenario("OtherUsersFileInAStickyFolderIsWrittenInPlace").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).as_unprivileged_user()
          .needs_root("a file of root's that another user writes")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            ASSERT_EQ(chmod(f.c_str(), 01777), 0);
            ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0666), 0);
          })
          .verify([](folder f) { EXPECT_EQ(owner_of(f + "/out.raw"), 0u); }),
      scenario("ReplacingSendsNoCloseAfterWriteToTheOldFile").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { watch_for_close_after_write(f + "/out.raw"); })
          .verify([](folder) { EXPECT_FALSE(saw_close_after_write()); }),
      // Small real file systems.
      scenario("FullDiskKeepsTheOldDestination").file("in.raw", varied_pixels(600000))
          .run({"in.raw", "small/out.raw"}).needs_root("mounting a small tmpfs")
          .prints(write_error("small/out.raw")).exits(1)
          .prepare([](folder f) {
            small_full_disk(f, [](folder small) { write_file(small + "/out.raw", "old"); });
          })
          .verify([](folder f) {
            EXPECT_EQ(contents_without_filler(f),
                      (file_map{{"in.raw", varied_pixels(600000)}, {"small", std::nullopt},
                                {"small/out.raw", "old"}}));
          }),
      scenario("FullDiskKeepsTheOldTargetOfALink").file("in.raw", varied_pixels(600000))
          .run({"in.raw", "link.raw"}).needs_root("mounting a small tmpfs")
          .prints(write_error("link.raw")).exits(1)
          .prepare([](folder f) {
            fs::create_symlink("small/target.raw", f + "/link.raw");
            small_full_disk(f, [](folder small) { write_file(small + "/target.raw", "old"); });
          })
          .verify([](folder f) {
            EXPECT_EQ(contents_without_filler(f),
                      (file_map{{"in.raw", varied_pixels(600000)}, {"link.raw", "old"},
                                {"small", std::nullopt}, {"small/target.raw", "old"}}));
          }),
      scenario("FullDiskInPlaceKeepsTheOldContent").file("in.raw", varied_pixels(600000))
          .run({"in.raw", "small/out.raw"}).needs_root("mounting a small tmpfs")
          .prints(write_error("small/out.raw")).exits(1)
          .prepare([](folder f) {
            small_full_disk(f, [](folder small) {
              write_file(small + "/out.raw", "old");
              fs::create_hard_link(small + "/out.raw", small + "/other.raw");
            });
          })
          .verify([](folder f) {
            EXPECT_EQ(contents_without_filler(f),
                      (file_map{{"in.raw", varied_pixels(600000)}, {"small", std::nullopt},
                                {"small/out.raw", "old"}, {"small/other.raw", "old"}}));
          }),
      scenario("NoFreeInodeKeepsTheOldDestination").file("in.raw", red_then_blue)
          .run({"in.raw", "small/out.raw"}).needs_root("mounting a small tmpfs")
          .prints(write_error("small/out.raw")).exits(1)
          .prepare([](folder f) {
            mount_tmpfs(f + "/small", "size=1m,nr_inodes=8");
            if (testing::Test::IsSkipped()) return;
            write_file(f + "/small/out.raw", "old");
            fill_inodes(f + "/small");
          })
          .verify([](folder f) {
            file_map expected = fillers(f + "/small", "small/");
            expected.insert({{"in.raw", red_then_blue}, {"small", std::nullopt}, {"small/out.raw", "old"}});
            EXPECT_EQ(folder_contents(f), expected);
          }),
      scenario("MountPointDestinationIsWrittenInPlace").file("in.raw", red_then_blue)
          .file("out.raw", "old").file("other.raw", "other").run({"in.raw", "out.raw"})
          .needs_root("bind mounts").prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}, {"other.raw", red_then_blue_texels}})
          .prepare([](folder f) { bind_mount(f + "/other.raw", f + "/out.raw"); }),
      scenario("AppendOnlyFolderIsWrittenInPlace").file("in.raw", red_then_blue)
          .run({"in.raw", "sub/out.raw"}).needs_root("the append-only attribute")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"sub", std::nullopt}, {"sub/out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            fs::create_directory(f + "/sub");
            write_file(f + "/sub/out.raw", "old");
            append_only_folder(f + "/sub");
          }),
      scenario("AppendOnlyFolderGetsANewDestination").file("in.raw", red_then_blue)
          .run({"in.raw", "sub/out.raw"}).needs_root("the append-only attribute")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"sub", std::nullopt}, {"sub/out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            fs::create_directory(f + "/sub");
            append_only_folder(f + "/sub");
          }),
      scenario("ReadOnlyMountRefusesANewDestination").file("in.raw", red_then_blue)
          .run({"in.raw", "ro/out.raw"}).needs_root("mounting a read-only tmpfs")
          .prints(open_problem("ro/out.raw")).exits(1)
          .prepare([](folder f) { mount_tmpfs(f + "/ro", "size=64k", MS_RDONLY); })
          .verify([](folder f) {
            EXPECT_EQ(folder_contents(f), (file_map{{"in.raw", red_then_blue}, {"ro", std::nullopt}}));
          }),
      scenario("ReadOnlyMountKeepsTheDestination").file("in.raw", red_then_blue)
          .run({"in.raw", "ro/out.raw"}).needs_root("mounting a read-only tmpfs")
          .prints(open_problem("ro/out.raw")).exits(1)
          .prepare([](folder f) {
            mount_tmpfs(f + "/ro", "size=64k");
            if (testing::Test::IsSkipped()) return;
            write_file(f + "/ro/out.raw", "old");
            remount_read_only(f + "/ro");
          })
          .verify([](folder f) {
            EXPECT_EQ(folder_contents(f),
                      (file_map{{"in.raw", red_then_blue}, {"ro", std::nullopt}, {"ro/out.raw", "old"}}));
          }),
      // The owner is given back before the mode, which a change of owner would strip of these bits.
      scenario("RootKeepsTheSetIdBitsOfAnotherUsersFile").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).needs_root("giving a file to another user")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            change_owner(f + "/out.raw", nobody, nobody);
            ASSERT_EQ(chmod((f + "/out.raw").c_str(), 06755), 0);
          })
          .verify([](folder f) {
            EXPECT_EQ(owner_of(f + "/out.raw"), nobody);
            EXPECT_EQ(group_of(f + "/out.raw"), nobody);
            EXPECT_EQ(mode_of(f + "/out.raw"), 06755u);
          }),
      // Whatever the destination, a source that ends before its reported length is the message.
      scenario("SourceShorterThanItsSizeIsAReadError").file("out.raw", "old")
          .run({source_that_lies, "out.raw"}).prints(read_error(source_that_lies)).exits(1)
          .leaves_files_as_they_were()
          .prepare([lying_source](folder) {
            if (lying_source.empty()) GTEST_SKIP() << "no file here reports more than it holds";
          }),
      scenario("SourceShorterThanItsSizeToAMissingFolder").run({source_that_lies, "no/such/out.raw"})
          .prints(read_error(source_that_lies)).exits(1).leaves({})
          .prepare([lying_source](folder) {
            if (lying_source.empty()) GTEST_SKIP() << "no file here reports more than it holds";
          }),
      scenario("SourceShorterThanItsSizeToAFullDevice").run({source_that_lies, "/dev/full"})
          .prints(read_error(source_that_lies)).exits(1).leaves({})
          .prepare([lying_source](folder) {
            if (lying_source.empty()) GTEST_SKIP() << "no file here reports more than it holds";
          }),
      // Standard output by name: a pipe is written as a stream, between the messages; the very
      // file that takes the messages is refused, since texels and messages would overwrite each
      // other.
      scenario("StandardOutputPipeAsDestinationIsAStream").file("in.raw", many_pieces_pixels)
          .run({"in.raw", "/dev/stdout"}).output_through_pipe()
          .prints(many_pieces_texels + converted).exits(0).leaves_files_as_they_were(),
      scenario("StandardOutputFileAsDestinationIsRefused").file("in.raw", red_then_blue)
          .run({"in.raw", "/dev/stdout"}).prints(open_problem("/dev/stdout")).exits(1)
          .leaves_files_as_they_were(),
      // Descriptor links as the kernel resolves them, written in place.
      scenario("DescriptorLinkWithALongTargetIsWrittenInPlace").file("in.raw", red_then_blue)
          .file(long_name, "old").run({"in.raw", "/proc/self/fd/" + std::to_string(kept)})
          .keeps_descriptor(kept).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {long_name, red_then_blue_texels}})
          .prepare([long_name](folder f) { open_at_descriptor(f + "/" + long_name, O_RDONLY, kept); })
          .verify([long_name](folder f) {
            ASSERT_GT(fs::read_symlink("/proc/self/fd/" + std::to_string(kept)).string().size(), 64u);
            struct stat held {}, named {};
            ASSERT_EQ(fstat(kept, &held), 0);
            ASSERT_EQ(stat((f + "/" + long_name).c_str(), &named), 0);
            EXPECT_EQ(held.st_ino, named.st_ino) << "replaced instead of written in place";
          }),
      scenario("DescriptorLinkOfAnUnlinkedFileWritesThatFile").file("in.raw", red_then_blue)
          .file("gone.raw", "old").run({"in.raw", "/proc/self/fd/" + std::to_string(kept)})
          .keeps_descriptor(kept).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}})
          .prepare([](folder f) {
            open_at_descriptor(f + "/gone.raw", O_RDONLY, kept);
            fs::remove(f + "/gone.raw");
          })
          .verify([](folder) { EXPECT_EQ(content_of_descriptor(kept), red_then_blue_texels); }),
      // As root, a link that another user planted in a sticky world-writable folder is not
      // followed to root's file, as a plain open would not follow it.
      scenario("PlantedLinkInAStickyFolderIsRefused").file("in.raw", red_then_blue)
          .file("target.raw", "old").run({"in.raw", "sticky/out.raw"})
          .needs_root("a link of another user and the kernel's link protection")
          .prints(open_problem("sticky/out.raw")).exits(1)
          .leaves({{"in.raw", red_then_blue}, {"target.raw", "old"}, {"sticky", std::nullopt},
                   {"sticky/out.raw", std::nullopt}})
          .prepare([](folder f) {
            protect_symbolic_links();
            if (testing::Test::IsSkipped()) return;
            fs::create_directory(f + "/sticky");
            ASSERT_EQ(chmod((f + "/sticky").c_str(), 01777), 0);
            fs::create_symlink("../target.raw", f + "/sticky/out.raw");
            ASSERT_EQ(lchown((f + "/sticky/out.raw").c_str(), nobody, nobody), 0);
          }),
      // A standard descriptor closed by the caller: the name that leads to it is refused, as a
      // plain open refuses it, not written to a placeholder the run put there.
      scenario("ClosedStandardOutputAsDestinationIsRefused").file("in.raw", red_then_blue)
          .run({"in.raw", "/dev/stdout"}).closes_descriptor(1).prints("").exits(1)
          .leaves_files_as_they_were(),
      scenario("ClosedDescriptorLinkAsDestinationIsRefused").file("in.raw", red_then_blue)
          .run({"in.raw", "/proc/self/fd/1"}).closes_descriptor(1).prints("").exits(1)
          .leaves_files_as_they_were(),
      scenario("ClosedStandardInputAsSourceIsNotFound").run({"/dev/stdin", "out.raw"})
          .closes_descriptor(0).prints(not_found("/dev/stdin")).exits(1).leaves({}),
      // In a user namespace (a container, a sandboxed build) a group or list entry it does not
      // map cannot be given to a replacement: the file is written in place and keeps it.
      scenario("UserNamespaceKeepsAnUnmappedGroup").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).in_user_namespace()
          .needs_root("a file in a group that the namespace does not map")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { change_owner(f + "/out.raw", 0, 1); })
          .verify([](folder f) { EXPECT_EQ(group_of(f + "/out.raw"), 1u); }),
      scenario("UserNamespaceOfAnUnprivilegedUserKeepsAnUnmappedListEntry").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).as_unprivileged_user().in_user_namespace()
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([reading_for_user_1](folder f) {
            change_owner(f + "/out.raw", nobody, nobody);
            give_access_list_of(f + "/out.raw", reading_for_user_1);
          })
          .verify([reading_for_user_1](folder f) { EXPECT_EQ(access_list_of(f + "/out.raw"), reading_for_user_1); }),
      // FUSE shows no append-only flag: the rename is refused, the in-place write goes through,
      // and the fresh name that cannot be removed is reported, never left behind in silence.
      scenario("FuseHidingAnAppendOnlyFolderReportsTheNameItLeaves").file("in.raw", red_then_blue)
          .run({"in.raw", "fuse/out.raw"}).needs_root("a FUSE mount and the append-only attribute")
          .prints(write_error("fuse/out.raw")).exits(1)
          .prepare([](folder f) {
            fs::create_directory(f + "/under");
            write_file(f + "/under/out.raw", "old");
            append_only_folder(f + "/under");
            if (testing::Test::IsSkipped()) return;
            fuse_mirror(f + "/under", f + "/fuse");
          })
          .verify([](folder f) {
            EXPECT_EQ(read_file(f + "/under/out.raw"), red_then_blue_texels);
            std::size_t left = 0;
            for (const auto& entry : fs::directory_iterator(f + "/under")) {
              if (entry.path().filename().string().rfind("out.raw.tinctor-", 0) == 0) ++left;
            }
            EXPECT_EQ(left, 1u) << "the name reported is not the one left";
          }),
      // Without /proc, as a user without CAP_DAC_READ_SEARCH: linked by linkat's direct form,
      // or, where the kernel keeps that form for the capability, through a named temporary or
      // for a new destination a create by name.
      scenario("NoProcReplacesAsAnUnprivilegedUser").file("in.raw", red_then_blue).file("out.raw", "old")
          .run({"in.raw", "out.raw"}).as_unprivileged_user().without_proc(false)
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { change_owner(f + "/out.raw", nobody, nobody); }),
      scenario("NoProcNorDirectLinkReplacesThroughANamedTemporary").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).as_unprivileged_user().without_proc(true)
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            change_owner(f + "/out.raw", nobody, nobody);
            ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0604), 0);
          })
          .verify([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0604u); }),
      scenario("NoProcNorDirectLinkCreatesANewDestinationByName").file("in.raw", red_then_blue)
          .run({"in.raw", "out.raw"}).as_unprivileged_user().without_proc(true)
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .verify([](folder f) {
            EXPECT_EQ(mode_of(f + "/out.raw"), 0644u);
            EXPECT_EQ(owner_of(f + "/out.raw"), nobody);
          }),
      // user.* attributes go with the replacement, as the access-control list does.
      scenario("ReplacedFileKeepsItsUserAttributes").file("in.raw", red_then_blue).file("out.raw", "old")
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            give_user_attribute(f + "/out.raw", "user.origin", "art/brick.png");
            give_user_attribute(f + "/out.raw", "user.empty", "");
          })
          .verify([](folder f) {
            EXPECT_EQ(user_attribute_of(f + "/out.raw", "user.origin"), "art/brick.png");
            char none[4];
            EXPECT_EQ(getxattr((f + "/out.raw").c_str(), "user.empty", none, sizeof none), 0)
                << "the empty attribute was not carried";
          }),
      // A link in a sticky world-writable folder that the link's owner owns too is followed,
      // as the kernel follows it.
      scenario("LinkInAStickyFolderOfItsOwnOwnerIsFollowed").file("in.raw", red_then_blue)
          .file("target.raw", "old").run({"in.raw", "sticky/out.raw"})
          .needs_root("a folder and a link of another user and the kernel's link protection")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"target.raw", red_then_blue_texels}, {"sticky", std::nullopt},
                   {"sticky/out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            protect_symbolic_links();
            if (testing::Test::IsSkipped()) return;
            fs::create_directory(f + "/sticky");
            ASSERT_EQ(chmod((f + "/sticky").c_str(), 01777), 0);
            change_owner(f + "/sticky", nobody, nobody);
            fs::create_symlink("../target.raw", f + "/sticky/out.raw");
            ASSERT_EQ(lchown((f + "/sticky/out.raw").c_str(), nobody, nobody), 0);
          })
          .verify([](folder f) { EXPECT_TRUE(fs::is_symlink(f + "/sticky/out.raw")) << "the link was replaced"; }),
      // A folder's default list: a new file gets exactly what a plain create gives there, and a
      // replaced file that had no list gets none.
      scenario("FolderDefaultListGivesWhatAPlainCreateGives").file("in.raw", red_then_blue)
          .run({"in.raw", "sub/out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"sub", std::nullopt}, {"sub/out.raw", red_then_blue_texels}})
          .prepare([granting_default](folder f) {
            fs::create_directory(f + "/sub");
            give_default_access_list(f + "/sub", granting_default);
          })
          .verify([](folder f) {
            const mode_t was = umask(022);
            const int plain = open((f + "/sub/plain.raw").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            umask(was);
            ASSERT_GE(plain, 0);
            close(plain);
            ASSERT_NE(access_list_of(f + "/sub/plain.raw"), "") << "the default list was not applied";
            EXPECT_EQ(access_list_of(f + "/sub/out.raw"), access_list_of(f + "/sub/plain.raw"));
            EXPECT_EQ(mode_of(f + "/sub/out.raw"), mode_of(f + "/sub/plain.raw"));
            fs::remove(f + "/sub/plain.raw");
          }),
      scenario("ReplacedFileWithoutAListGetsNoneFromTheFolder").file("in.raw", red_then_blue)
          .run({"in.raw", "sub/out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"sub", std::nullopt}, {"sub/out.raw", red_then_blue_texels}})
          .prepare([granting_default](folder f) {
            fs::create_directory(f + "/sub");
            write_file(f + "/sub/out.raw", "old");
            ASSERT_EQ(chmod((f + "/sub/out.raw").c_str(), 0640), 0);
            give_default_access_list(f + "/sub", granting_default);
          })
          .verify([](folder f) {
            EXPECT_EQ(access_list_of(f + "/sub/out.raw"), "");
            EXPECT_EQ(mode_of(f + "/sub/out.raw"), 0640u);
          }),
#endif
  };
  for (scenario& c : name_cases()) all.push_back(std::move(c));
  return all;
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const scenario& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own: the folder, the undo actions and the outcome all live in the test
// body, so a case can be run alone or in any order.
class Run : public testing::TestWithParam<scenario> {};

TEST_P(Run, PrintsExitsAndLeavesFilesAsExpected) {
  const scenario& c = GetParam();
  if (c.runs_on != platform::any && c.runs_on != this_platform) {
    GTEST_SKIP() << "needs " << c.needs << ", which this system lacks";
  }
  if (c.root_for != nullptr && !running_as_root()) {
    GTEST_SKIP() << "needs root for " << c.root_for;
  }
  if (c.unprivileged) {
    const std::string why_not = launch::why_runs_cannot_be_unprivileged();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
  }
  if (c.user_namespace && !launch::can_enter_user_namespace(c.unprivileged)) {
    GTEST_SKIP() << "this kernel gives no user namespace" << (c.unprivileged ? " to an unprivileged user" : "");
  }
  if (c.no_proc && (!launch::can_hide_proc() || launch::emulated())) {
    GTEST_SKIP() << "cannot hide /proc here (needs root and mount namespaces; the emulator needs it)";
  }
#if defined(TINCTOR_SANITIZED)
  if (c.no_proc) GTEST_SKIP() << "the sanitizers' runtime needs /proc";
#endif
  if (c.no_empty_path_links && !fixtures::can_refuse_unnamed_files()) {
    GTEST_SKIP() << "cannot set a seccomp filter here";
  }
  const std::string folder = fresh_folder(c.name);
  ASSERT_FALSE(folder.empty());
  const undo_at_end undo;
  for (const auto& [file_name, content] : c.before) write_file(folder + "/" + file_name, content);
  if (c.prepare_action) c.prepare_action(folder);
  if (IsSkipped() || HasFatalFailure()) return;

  launch::options o;
  o.invocation_name = c.invocation_name;
  o.arguments = c.arguments;
  o.directory = folder;
  o.as_unprivileged_user = c.unprivileged;
  o.file_size_limit = c.file_size_limit;
  o.output_to_closed_pipe = c.closed_output;
  o.output_through_pipe = c.piped_output;
  o.kept_descriptors = c.kept_descriptors;
  o.closed_descriptors = c.closed_descriptors;
  o.in_user_namespace = c.user_namespace;
  o.without_proc = c.no_proc;
  o.without_empty_path_links = c.no_empty_path_links;
  const launch::outcome r = launch::run(o);
  const bool output_closed = c.closed_output || std::find(c.closed_descriptors.begin(), c.closed_descriptors.end(), 1) !=
                                                    c.closed_descriptors.end();

  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
  EXPECT_EQ(r.standard_output, output_closed ? std::string() : text(banner + c.expected_output));
  EXPECT_EQ(r.standard_error, "");
  EXPECT_EQ(r.status, c.expected_status);
  if (c.verify_action) c.verify_action(folder);
  // Cases on mounts of their own list the folder in verify(), before the mounts go.
  if (c.after) {
    EXPECT_EQ(folder_contents(folder), *c.after);
  }
}

// The case's name becomes the last part of the test's name, as in
// Each/Run.PrintsExitsAndLeavesFilesAsExpected/OnePixel, which is what a --gtest_filter pattern
// matches. Two cases with the same name would make gtest abort while it registers them.
INSTANTIATE_TEST_SUITE_P(Each, Run, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<scenario>& p) { return p.param.name; });

}  // namespace
}  // namespace cli
