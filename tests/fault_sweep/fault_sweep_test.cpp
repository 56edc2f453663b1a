// Every system call and allocation of a run failed in turn, in the manner of SQLite's I/O-error
// and out-of-memory loops: a run without fault counts how often each call is used, then each
// call fails at its first, second, third and last use with each error it can give, and with a
// single interruption. Each run is made in a child, so a crash is seen as one. After each, the
// run must have converted exactly or failed with the one message, from the tool's own table,
// that the system's table (fault_sweep/posix/errors.cpp, fault_sweep/windows/errors.cpp) gives
// for that call and error, the old destination kept (or, inside an in-place write, what such a
// write may leave), and nothing left behind. The scenarios and the checks are here, once; how a
// child is started and what each system's files carry are in fault_sweep/posix/ and
// fault_sweep/windows/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault_sweep/sweep.hpp"
#include "support/files.hpp"
#include "support/numbers.hpp"
#include "support/packing_oracle.hpp"
#include "tool/messages.hpp"
#include "tool/run_conversion.hpp"

#ifndef TINCTOR_VERSION
#error "TINCTOR_VERSION comes from the build"
#endif

namespace sweep {

// Names the case in gtest's listing instead of its bytes.
void PrintTo(const scenario& s, std::ostream* out) { *out << s.name; }

}  // namespace sweep

namespace {

using namespace sweep;

constexpr answer converts = answer::converts;

const std::vector<error_row>* errors_of(call which) {
  for (const call_errors& row : error_table()) {
    if (row.which == which) return &row.errors;
  }
  return nullptr;
}

// A text of the tool's own table with `value` in place of its marker, as the tool prints it.
std::string tool_message(tinctor::message m, const std::string& value = "") {
  std::string text = tinctor::message_text(m);
  const std::size_t marker = text.find(tinctor::value_marker);
  if (marker != std::string::npos) text.replace(marker, sizeof tinctor::value_marker - 1, value);
  return text;
}

const std::string banner = tool_message(tinctor::message::banner, TINCTOR_VERSION);
const std::string converted = tool_message(tinctor::message::converted);

// The message of `a`, for the run from `source` to `destination`; empty for converts.
std::string message_of(answer a, const std::string& source, const std::string& destination) {
  using tinctor::message;
  switch (a) {
    case answer::converts: return "";
    case answer::not_found: return tool_message(message::source_not_found, source);
    case answer::read_error: return tool_message(message::source_read, source);
    case answer::not_positioned: return tool_message(message::source_not_positioned);
    case answer::refused: return tool_message(message::destination_refused, destination);
    case answer::write_error: return tool_message(message::destination_write, destination);
    case answer::out_of_memory: return tool_message(message::out_of_memory);
  }
  return "";
}

// Bytes with no pattern a wrong offset could still match.
std::string varied_bytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  support::numbers random{seed};
  for (char& c : bytes) c = static_cast<char>(random.next() >> 56u);
  return bytes;
}

std::string read_file(const fs::path& path) { return support::read_file(path.string()); }

std::vector<std::string> names_in(const fs::path& folder) { return support::names_in(folder.u8string()); }

// Names in order, as one text for a message.
template <typename Names>
std::string listed(const Names& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return "{" + s + "}";
}

// Pixels per piece of the run under test, from the build: the multi-piece sources span more
// than two of them.
#ifndef TINCTOR_PIECE_PIXELS
#error "TINCTOR_PIECE_PIXELS comes from the build"
#endif
constexpr std::size_t piece_pixels = TINCTOR_PIECE_PIXELS;

// Two and a half pieces, and a trailing byte that makes no pixel.
constexpr std::size_t multi_piece = 5 * 3 * piece_pixels / 2 + 1;

const scenario scenarios[] = {
    {"SmallReplace", 12, destination::replaced, 20, attributes::plain, 0640, false, false, false},
    {"MultiPieceReplace", multi_piece, destination::replaced, 20, attributes::plain, 0640, false,
     false, false},
    // Older and longer than the new content, so a missing cut to length shows.
    {"InPlaceWrite", multi_piece, destination::in_place, multi_piece * 3 / 4, attributes::plain,
     0640, false, false, false},
    {"NewDestination", 12, destination::created, 0, attributes::plain, 0, false, false, false},
    // Owner, group and set-ID bit given back by root, in an order that keeps the bit; an
    // access list and a user attribute carried over.
    {"ReplaceOfAnotherUsersSetIdFile", 12, destination::replaced, 20,
     attributes::another_users_set_id, 04750, false, false, false},
    {"ReplaceOfAFileWithAnAccessList", 12, destination::replaced, 20, attributes::access_list,
     0640, false, false, false},
    // A symbolic link followed to its target, which is replaced; the link stays.
    {"ReplaceThroughASymbolicLink", 12, destination::replaced, 20, attributes::plain, 0640, false,
     true, false},
    // The source converted onto itself: read whole before its one file is touched.
    {"ReplaceOfItsOwnSource", multi_piece, destination::replaced, 0, attributes::plain, 0640, false,
     false, true},
    {"InPlaceWriteOfItsOwnSource", multi_piece, destination::in_place, 0, attributes::plain, 0640,
     false, false, true},
    // A named temporary with its signal handlers, and a scratch elsewhere or in memory.
    {"SmallReplaceWithoutUnnamedFiles", 12, destination::replaced, 20, attributes::plain, 0640,
     true, false, false},
    {"MultiPieceReplaceWithoutUnnamedFiles", multi_piece, destination::replaced, 20,
     attributes::plain, 0640, true, false, false},
    {"InPlaceWriteWithoutUnnamedFiles", multi_piece, destination::in_place, multi_piece * 3 / 4,
     attributes::plain, 0640, true, false, false},
    {"NewDestinationWithoutUnnamedFiles", 12, destination::created, 0, attributes::plain, 0, true,
     false, false},
    {"ReplaceOfAnotherUsersSetIdFileWithoutUnnamedFiles", 12, destination::replaced, 20,
     attributes::another_users_set_id, 04750, true, false, false},
    {"ReplaceOfAFileWithAnAccessListWithoutUnnamedFiles", 12, destination::replaced, 20,
     attributes::access_list, 0640, true, false, false},
};

// What a destination given as a symbolic link points to, beside it.
constexpr const char* link_target = "target.raw";



// Failed checks of the running test so far.
int failures_so_far() {
  return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// One place a run can go: its destination folder, its TMPDIR and its standard output, so that
// several runs go side by side.
struct slot {
  fs::path folder;
  std::string destination_path;
  std::string link_path;
  fs::path destination_folder() const { return folder / "destination"; }
  fs::path scratch_folder() const { return folder / "scratch"; }
  fs::path said_path() const { return folder / "said.txt"; }
};

// Runs at once: forks are most of the sweep's time, above all under the sanitizers.
constexpr std::size_t side_by_side = 4;

class FaultSweep : public testing::TestWithParam<scenario> {
 protected:
  void SetUp() override {
    const scenario& s = GetParam();
    root_ = make_root(s);
    ASSERT_FALSE(root_.empty()) << "no folder for the sweep: " << std::strerror(errno);
    ASSERT_TRUE(fs::create_directory(root_ / "source"));
    source_path_ = (root_ / "source" / "pixels.raw").string();
    for (std::size_t i = 0; i < side_by_side; ++i) {
      slot at;
      at.folder = root_ / ("run-" + std::to_string(i));
      ASSERT_TRUE(fs::create_directory(at.folder));
      at.destination_path = (at.destination_folder() / "texels.raw").string();
      at.link_path = (at.destination_folder() / "second-name.raw").string();
      slots_.push_back(at);
    }
    pixels_ = varied_bytes(s.source_bytes, 0x5eed0000u + static_cast<std::uint32_t>(s.source_bytes));
    expected_ = support::reference_texels(pixels_);
    old_ = s.own_source ? pixels_ : varied_bytes(s.old_bytes, 0x01d00000u);
    ASSERT_TRUE(write_file(source_path_, pixels_, 0644));
    const std::string skip = skip_reason(s, source_path_);
    if (!skip.empty()) GTEST_SKIP() << skip;
  }
  void TearDown() override {
    std::error_code e;
    if (!root_.empty()) fs::remove_all(root_, e);
  }

  // The destination folder as a run finds it, and an empty scratch folder.
  bool prepare(const slot& at) {
    std::error_code e;
    for (const fs::path& folder : {at.destination_folder(), at.scratch_folder()}) {
      fs::remove_all(folder, e);
      if (!fs::create_directory(folder, e)) return false;
    }
    const std::string& destination_file = at.destination_path;
    const scenario& s = GetParam();
    if (s.kind == destination::created) return true;
    if (s.through_link) {
      fs::create_symlink(link_target, destination_file, e);
      if (e) return false;
    }
    if (!write_file(destination_file, old_, s.old_mode)) return false;
    old_facts_ = facts_of(destination_file);
    old_ids_[destination_file] = old_facts_.id;
    if (!give_old_attributes(destination_file, s)) return false;
    old_list_ = access_list_of(destination_file);
    if (s.kind == destination::in_place) fs::create_hard_link(destination_file, at.link_path, e);
    return !e;
  }

  // Owner, group, permission bits, access list and user attribute, which the file must carry;
  // on Windows the attributes.
  std::string attributes_of(const slot& at, const file_facts& facts) const {
    return sweep::attributes_of(at.destination_path, facts);
  }
  std::string expected_attributes(bool created) const {
    return sweep::expected_attributes(GetParam(), created, old_facts_, old_list_.size());
  }

  const std::string& source_for(const slot& at) const {
    return GetParam().own_source ? at.destination_path : source_path_;
  }

  running start(const slot& at, const sys::fault& planned, const std::string& destination_path) {
    return start_run({"TINCTOR", source_for(at), destination_path}, planned, at.said_path(),
                        at.scratch_folder(), GetParam().without_unnamed_files);
  }
  outcome run(const slot& at, const sys::fault& planned, const std::string& destination_path) {
    return finish_run(start(at, planned, destination_path));
  }

  std::set<std::string> destination_names(bool destination_exists) const {
    std::set<std::string> names;
    if (destination_exists) names.insert("texels.raw");
    if (GetParam().through_link) names.insert(link_target);
    if (GetParam().kind == destination::in_place) names.insert("second-name.raw");
    return names;
  }

  // Whether `got` is what an in-place write that stopped part way leaves: the first bytes of
  // the new content over the old, at the old length or longer, or the whole new content where
  // only a later step (the close) failed.
  bool partly_written(const std::string& got) const {
    if (got == expected_) return true;
    std::size_t prefix = 0;
    while (prefix < got.size() && prefix < expected_.size() && got[prefix] == expected_[prefix]) {
      ++prefix;
    }
    if (got.size() > old_.size()) return prefix == got.size();
    if (got.size() != old_.size()) return false;
    std::size_t old_from = got.size();
    while (old_from > 0 && got[old_from - 1] == old_[old_from - 1]) --old_from;
    return old_from <= prefix;
  }

  // The messages that fit a fault of `which` at use `nth`: uses up to what the source alone
  // needs are the source's (the store is not reached before them), the rest the destination's.
  bool before_store(call which, std::uint32_t nth) const {
    return nth <= source_uses_[static_cast<std::size_t>(which)];
  }

  // The one answer the sweep's table gives for `planned`.
  answer expected_answer(const sys::fault& planned) const {
    const std::vector<error_row>* rows = errors_of(planned.which);
    // A close reports EINTR with the descriptor gone and a delayed write error perhaps lost:
    // the store's closes take it as their failure.
    if (planned.error == interruption_error && planned.which != close_call) return converts;
    const std::uint32_t source_uses = source_uses_[static_cast<std::size_t>(planned.which)];
    // A lasting fault that begins before the store and is answered there reaches the store.
    const bool reaches_store = planned.nth > source_uses || planned.times > source_uses - planned.nth + 1;
    for (const error_row& row : rows != nullptr ? *rows : std::vector<error_row>{}) {
      if (row.error != planned.error && !(planned.error == interruption_error && row.error == EIO)) continue;
      if (planned.error == interruption_error) return before_store(planned.which, planned.nth) ? converts : row.in_store;
      const answer before = before_store(planned.which, planned.nth) ? row.before_store : row.in_store;
      return before == converts && reaches_store ? row.in_store : before;
    }
    ADD_FAILURE() << "no answer in the table for " << sys::call_name(planned.which) << " "
                  << error_name(planned.error);
    return converts;
  }

  // What a run says whose messages from the `nth` on (one message, or all where the fault
  // lasts) could not be written.
  static std::string said_without(const sys::fault& planned) {
    const std::string messages[] = {banner, converted};
    std::string said;
    for (std::uint32_t i = 0; i < 2; ++i) {
      const std::uint32_t use = i + 1;
      if (use >= planned.nth && use - planned.nth < planned.times) continue;
      said += messages[i];
    }
    return said;
  }

  // Every check of one run; returns false where it failed.
  bool check(const slot& at, const sys::fault& planned, const outcome& o) {
    const std::string& destination_file = at.destination_path;
    const int failures_before = failures_so_far();
    EXPECT_FALSE(o.hung) << "the run did not end within " << patience_ms << " ms";
    EXPECT_EQ(o.signal, 0) << "the run was ended by " << ended_by(o.signal) << "; it said: " << o.said;
    if (o.hung || o.signal != 0) return false;
    EXPECT_TRUE(o.reported) << "the run exited without returning (status " << o.status << ")";
    // The store is a library of three programs: no way out may keep a descriptor.
    EXPECT_EQ(o.report.descriptors_after, o.report.descriptors_before)
        << "descriptors left open by the run";

    // A message that could not be written is missing, and nothing else changes.
    const bool lost_message = message_call(planned.which) && planned.error != interruption_error;
    const std::string said = from_text_mode(o.said);
    if (lost_message) {
      EXPECT_EQ(o.status, tinctor::status_converted) << "a lost message changed the exit status";
      EXPECT_EQ(said, said_without(planned)) << "other messages than the lost one";
    }
    const std::string said_after = said.compare(0, banner.size(), banner) == 0
                                       ? said.substr(banner.size())
                                       : std::string();
    if (!lost_message) {
      EXPECT_EQ(said.compare(0, banner.size(), banner), 0) << "no banner first: " << said;
    }
    const scenario& s = GetParam();
    const file_facts status = facts_of(destination_file);
    const bool exists = status.exists;
    const std::string got = exists ? read_file(destination_file) : std::string();
    const bool interruption = planned.error == interruption_error;

    if (o.status == tinctor::status_converted) {
      if (!lost_message) {
        EXPECT_EQ(said_after, converted);
      }
      EXPECT_TRUE(exists);
      EXPECT_TRUE(got == expected_) << "success reported, but the destination holds "
                                    << got.size() << " bytes that are not the texels ("
                                    << expected_.size() << " expected)";
      EXPECT_EQ(attributes_of(at, status), expected_attributes(s.kind == destination::created))
          << "converted, but not as the old file was (or as a plain create makes it)";
      if (s.kind != destination::created) {
        EXPECT_TRUE(access_list_of(destination_file) == old_list_) << "another access list";
      }
    } else {
      // An interruption is retried, except by close, where Linux has already released the
      // descriptor and may have lost a delayed write error: reporting a write error is safe.
      EXPECT_FALSE(interruption && planned.which != close_call)
          << "a single interruption was not survived: exit " << o.status << ", said: " << said_after;
      EXPECT_EQ(o.status, tinctor::status_failed) << "said: " << said_after;
      const answer expected = expected_answer(planned);
      EXPECT_NE(expected, converts) << "the store was to answer this fault without failing, but said ["
                                    << said_after << "]";
      if (expected != converts) {
        EXPECT_EQ(said_after, message_of(expected, source_for(at), at.destination_path))
            << "not the one message that fits this call and error";
      }
      if (s.kind == destination::created) {
        EXPECT_FALSE(exists) << "a failed run left a new destination of " << got.size() << " bytes";
      } else {
        const bool kept = got == old_;
        // The whole source is read before an in-place write begins: a fault until then keeps
        // the old content whole.
        const bool in_store = planned.which == close_call || !before_store(planned.which, planned.nth);
        const bool may_be_partial = s.kind == destination::in_place && in_store && partly_written(got);
        EXPECT_TRUE(kept || may_be_partial)
            << "the old destination was not kept: " << got.size() << " bytes, "
            << (got.size() == old_.size() ? "same length" : "other length");
        EXPECT_EQ(attributes_of(at, status), expected_attributes(false))
            << "the old destination's owner, permissions or access list changed";
        EXPECT_EQ(status.id, old_ids_[destination_file]) << "the old destination was replaced by another file";
        EXPECT_TRUE(access_list_of(destination_file) == old_list_) << "another access list";
      }
    }
    if (s.kind == destination::in_place) {
      const file_facts second = facts_of(at.link_path);
      EXPECT_TRUE(second.exists && second.id == status.id && status.links == 2)
          << "the destination's two names no longer name one file";
    }
    if (s.through_link) {
      EXPECT_TRUE(fs::is_symlink(destination_file))
          << "the symbolic link given as the destination is no longer one";
    }
    const bool expect_destination = s.kind != destination::created || o.status == 0;
    EXPECT_EQ(listed(names_in(at.destination_folder())), listed(destination_names(expect_destination)))
        << "stray names in the destination's folder";
    EXPECT_EQ(listed(names_in(root_ / "source")), listed(std::vector<std::string>{"pixels.raw"}))
        << "stray names in the source's folder";
    // Where no unnamed file can be had, a scratch in TMPDIR is named and at once unlinked, as
    // tmpfile() does; a name the system then refuses to remove stays there, empty, as it does
    // after tmpfile(). Nowhere else, and never with content.
    bool scratch_clean = true;
    for (const std::string& name : names_in(at.scratch_folder())) {
      scratch_clean = scratch_clean && scratch_may_remain(at.scratch_folder() / name, planned, s);
    }
    EXPECT_TRUE(scratch_clean) << "scratch left in TMPDIR: " << listed(names_in(at.scratch_folder()));
    return failures_so_far() == failures_before;
  }

  fs::path root_;
  std::string source_path_;
  std::vector<slot> slots_;
  std::string pixels_;
  std::string expected_;
  std::string old_;
  std::string old_list_;
  file_facts old_facts_;
  std::map<std::string, std::uint64_t> old_ids_;  // of each slot's destination
  std::uint32_t source_uses_[call_count] = {};
};

std::string fault_name(const sys::fault& f) {
  std::ostringstream s;
  s << sys::call_name(f.which) << " #" << f.nth << " " << error_name(f.error);
  if (f.times > 1) s << " lasting";
  return s.str();
}

TEST_P(FaultSweep, EveryCallFailsAtEachUseWithEachError) {
  const scenario& s = GetParam();

  // Uses of a run without fault, which must convert.
  const slot& first = slots_.front();
  ASSERT_TRUE(prepare(first));
  const outcome clean = run(first, sys::fault{}, first.destination_path);
  {
    SCOPED_TRACE("run without fault");
    ASSERT_TRUE(check(first, sys::fault{}, clean));
    ASSERT_EQ(clean.status, 0);
    ASSERT_EQ(clean.report.met, 0);
  }
  // What the source alone uses: a run whose destination is refused by its name alone.
  ASSERT_TRUE(prepare(first));
  const outcome source_only = run(first, sys::fault{}, "");
  ASSERT_TRUE(source_only.reported);
  for (std::size_t i = 0; i < call_count; ++i) source_uses_[i] = source_only.report.uses[i];

  std::size_t combinations = 0;
  std::size_t faults_met = 0;
  std::size_t failed = 0;
  std::string counted;
  std::string source_counted;
  std::string never_met;
  std::set<call> met_for;
  for (std::size_t i = 0; i < call_count; ++i) {
    if (source_uses_[i] == 0) continue;
    source_counted += std::string(source_counted.empty() ? "" : " ") + sys::call_name(call_at(i)) +
                      "=" + std::to_string(source_uses_[i]);
  }
  std::vector<sys::fault> faults;
  for (std::size_t i = 0; i < call_count; ++i) {
    const call which = call_at(i);
    const std::uint32_t uses = clean.report.uses[i];
    if (uses == 0) continue;
    counted += std::string(counted.empty() ? "" : " ") + sys::call_name(which) + "=" +
               std::to_string(uses);
    const std::vector<error_row>* errors = errors_of(which);
    if (errors == nullptr) {
      ADD_FAILURE() << sys::call_name(which) << " is used but has no errors in the table";
      continue;
    }
    std::vector<int> tried;
    for (const error_row& row : *errors) tried.push_back(row.error);
    for (const int interruption : interruptions_of(which)) tried.push_back(interruption);

    std::set<std::uint32_t> nths;
    for (const std::uint32_t n : {1u, 2u, 3u, uses}) {
      if (n > uses || !nths.insert(n).second) continue;
      for (const int error : tried) faults.push_back(sys::fault{which, n, error, 1});
    }
    // A lasting fault, from the first use and from the first the source does not make.
    const std::uint32_t lasting = 1u << 30;
    faults.push_back(sys::fault{which, 1, errors->front().error, lasting});
    const std::uint32_t past_source = source_uses_[i] + 1;
    if (past_source > 1 && past_source <= uses) {
      faults.push_back(sys::fault{which, past_source, errors->front().error, lasting});
    }
  }

  for (std::size_t from = 0; from < faults.size(); from += side_by_side) {
    const std::size_t count = std::min(side_by_side, faults.size() - from);
    std::vector<running> started;
    for (std::size_t k = 0; k < count; ++k) {
      ASSERT_TRUE(prepare(slots_[k]));
      started.push_back(start(slots_[k], faults[from + k], slots_[k].destination_path));
    }
    for (std::size_t k = 0; k < count; ++k) {
      const sys::fault& f = faults[from + k];
      SCOPED_TRACE(std::string(s.name) + ": " + fault_name(f));
      const outcome o = finish_run(started[k]);
      ++combinations;
      if (o.reported && o.report.met != 0) {
        ++faults_met;
        met_for.insert(f.which);
      }
      if (!check(slots_[k], f, o)) ++failed;
    }
    // A fault that is systematic would otherwise print thousands of times.
    ASSERT_LT(failed, 40u) << "stopping this sweep after 40 failing cases";
  }
  if (!s.own_source) {
    EXPECT_TRUE(read_file(source_path_) == pixels_) << "the source changed";
  }
  for (std::size_t i = 0; i < call_count; ++i) {
    if (clean.report.uses[i] > 0 && met_for.count(call_at(i)) == 0) {
      never_met += std::string(" ") + sys::call_name(call_at(i));
    }
  }
  std::printf("[ sweep    ] %s: %zu combinations, %zu faults met, %zu failed\n"
              "[ sweep    ]   uses: %s\n[ sweep    ]   of which before the store: %s\n",
              s.name, combinations, faults_met, failed, counted.c_str(), source_counted.c_str());
  EXPECT_TRUE(never_met.empty()) << "calls counted whose fault was never met (the sweep proves "
                                    "nothing for them):" << never_met;
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultSweep, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<scenario>& p) {
                           return std::string(p.param.name);
                         });

TEST(AllocationFault, FailsTheUseItNamesAndNoOther) {
  sys::plan_fault(sys::fault{call::allocate, 2, ENOMEM, 1});
  void* first = sys::allocate(16);
  void* second = sys::allocate(16);
  void* third = sys::allocate(16);
  EXPECT_TRUE(sys::fault_met());
  sys::clear_fault();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  sys::release(first);
  sys::release(third);
}

}  // namespace
