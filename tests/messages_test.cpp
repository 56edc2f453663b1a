// The tool's message table against the two places that document it: the table under
// "Messages and exit status" in README.md (and the banner above it), and the MESSAGES section
// of docs/TINCTOR.1. Each must hold exactly the texts the tool prints, no more and no fewer.
//
//   messages_test SOURCE_DIR [GoogleTest flags]
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tool/messages.hpp"

#ifndef TINCTOR_VERSION
#error "TINCTOR_VERSION comes from the build"
#endif

namespace {

std::string source_dir;

// Reads in binary and drops a trailing '\r', so files with either kind of line end give the same
// lines. A file that cannot be opened gives no lines, and the tests then report every text as
// missing.
std::vector<std::string> lines_of(const std::string& relative) {
  std::ifstream in(source_dir + "/" + relative, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Replaces the first marker only; a text without one comes back unchanged.
std::string replace_marker(const std::string& text, const std::string& value) {
  const std::size_t at = text.find(tinctor::value_marker);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + value + text.substr(at + std::string(tinctor::value_marker).size());
}

// Every text as the tool prints it, the banner with this build's version.
std::vector<std::string> table_texts() {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < tinctor::message_count; ++i) {
    const auto m = static_cast<tinctor::message>(i);
    const std::string text = tinctor::message_text(m);
    // Texts other than the banner keep their marker, so the documents have to show it in the same
    // place.
    texts.push_back(m == tinctor::message::banner ? replace_marker(text, TINCTOR_VERSION) : text);
  }
  return texts;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \n");
  // A text of nothing but blanks has no first character to cut from, so it is answered before the
  // arithmetic below.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

std::string unescape_markdown(const std::string& span) {
  std::string out;
  for (std::size_t i = 0; i < span.size(); ++i) {
    // Only a backslash followed by n is turned into a line end; any other backslash is kept as it
    // stands.
    if (span[i] == '\\' && i + 1 < span.size() && span[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += span[i];
    }
  }
  return out;
}

// The banner's code block and every `quoted` text in the table's rows.
std::vector<std::string> readme_texts() {
  const std::vector<std::string> lines = lines_of("README.md");
  std::vector<std::string> texts;
  auto line = std::find(lines.begin(), lines.end(), "## Messages and exit status");
  if (line == lines.end()) return texts;
  // The search starts at the heading, so code blocks earlier in the file are not mistaken for the
  // banner.
  line = std::find(line, lines.end(), "```");
  if (line == lines.end()) return texts;
  std::string banner;
  // Each line gets its line end back, because the banner is compared with the tool's text
  // untrimmed.
  for (++line; line != lines.end() && *line != "```"; ++line) banner += *line + "\n";
  texts.push_back(banner);
  int row = 0;
  // Goes on from the closing fence to the next second-level heading. A "### " heading does not end
  // the section, since its third character is not a space.
  for (; line != lines.end() && line->compare(0, 3, "## ") != 0; ++line) {
    if (line->empty() || (*line)[0] != '|') continue;
    if (row++ < 2) continue;  // the header and its rule
    // Backticks are paired from the left, so a row with `a` and `b` gives two texts. An opening
    // backtick without a partner ends the row.
    for (std::size_t open = line->find('`'); open != std::string::npos;) {
      const std::size_t close = line->find('`', open + 1);
      if (close == std::string::npos) break;
      texts.push_back(unescape_markdown(line->substr(open + 1, close - open - 1)));
      open = line->find('`', close + 1);
    }
  }
  return texts;
}

// A request's arguments as roff splits them, escapes resolved.
std::vector<std::string> roff_arguments(const std::string& line) {
  std::vector<std::string> arguments;
  // Starting at the first space skips the request's name; a line without a space has no arguments.
  std::size_t i = line.find(' ');
  while (i != std::string::npos && i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    const bool quoted = line[i] == '"';
    if (quoted) ++i;
    std::string argument;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      // A quoted argument runs to the next quote and may hold spaces, while an unquoted one stops
      // at a space. So .BI "cannot open " FILE gives "cannot open " with its final space, then
      // FILE.
      if (quoted ? c == '"' : c == ' ') break;
      // A backslash that ends the line has nothing to escape and is kept as an ordinary character.
      if (c == '\\' && i + 1 < line.size()) {
        const char e = line[++i];
        if (e == ' ' || e == '-' || e == '\\') {
          argument += e == '\\' ? '\\' : e;
        } else if (e == '(' && i + 2 < line.size()) {
          argument += line.substr(i + 1, 2) == "dq" ? "\"" : "?";
          // Steps onto the second letter of the name; the loop's own increment then moves past it.
          i += 2;
        } else if (e == 'e') {
          argument += '\\';
        } else if (e != '&') {
          argument += '?';  // an escape this check does not know, so that nothing matches
        }
        continue;
      }
      argument += c;
    }
    if (quoted && i < line.size()) ++i;
    arguments.push_back(argument);
  }
  return arguments;
}

// The texts set in bold under MESSAGES, italic parts standing for the value, and the banner.
std::vector<std::string> man_page_texts() {
  const std::vector<std::string> lines = lines_of("docs/TINCTOR.1");
  std::vector<std::string> texts;
  auto line = std::find(lines.begin(), lines.end(), ".SH MESSAGES");
  if (line == lines.end()) return texts;
  for (++line; line != lines.end() && line->compare(0, 4, ".SH ") != 0; ++line) {
    const std::vector<std::string> arguments = roff_arguments(*line);
    std::string text;
    if (line->compare(0, 3, ".B ") == 0) {
      // .B sets all its arguments in bold with one space between them.
      for (std::size_t i = 0; i < arguments.size(); ++i) text += (i > 0 ? " " : "") + arguments[i];
    } else if (line->compare(0, 4, ".BI ") == 0) {
      // .BI alternates bold and italic, bold first, so the arguments at odd positions stand for
      // the value. Their wording is dropped for the marker, which lets the page call the value
      // what it likes.
      for (std::size_t i = 0; i < arguments.size(); ++i) {
        text += i % 2 == 0 ? arguments[i] : std::string(tinctor::value_marker);
      }
    } else if (line->compare(0, 4, ".RB ") == 0) {
      // .RB begins with roman, so here the odd positions are the bold ones and the roman parts are
      // left out.
      for (std::size_t i = 1; i < arguments.size(); i += 2) text += arguments[i];
    } else {
      continue;
    }
    texts.push_back(text);
  }
  return texts;
}

// Sorting makes the comparison ignore order but not repetition: a text listed twice on one side
// only still fails.
std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Serves the failure report only. It looks for presence, not counts, so a mere duplicate fails the
// test with both lists empty.
std::string missing_from(const std::vector<std::string>& wanted, const std::vector<std::string>& found) {
  std::string report;
  for (const std::string& text : wanted) {
    if (std::find(found.begin(), found.end(), text) == found.end()) report += "\n  [" + text + "]";
  }
  return report;
}

TEST(Messages, TheReadmeListsExactlyTheTextsTheToolPrints) {
  const std::vector<std::string> tool = sorted(table_texts());
  const std::vector<std::string> readme = sorted(readme_texts());
  EXPECT_EQ(readme, tool) << "missing from README.md:" << missing_from(tool, readme)
                          << "\nnot printed by the tool:" << missing_from(readme, tool);
}

TEST(Messages, TheManPageListsExactlyTheTextsTheToolPrints) {
  std::vector<std::string> tool;
  // The man page's texts are compared without the blanks and line ends around them, so the tool's
  // are trimmed first and sorted afterwards, as trimming can change the order.
  for (const std::string& text : table_texts()) tool.push_back(trimmed(text));
  tool = sorted(tool);
  const std::vector<std::string> man = sorted(man_page_texts());
  EXPECT_EQ(man, tool) << "missing from docs/TINCTOR.1:" << missing_from(tool, man)
                       << "\nnot printed by the tool:" << missing_from(man, tool);
}

}  // namespace

int main(int argc, char** argv) {
  // GoogleTest takes its own flags out of argv, so what remains must be the program name and the
  // source folder.
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: messages_test SOURCE_DIR [GoogleTest flags]\n");
    return 2;
  }
  // Has to be set before the tests run, since lines_of builds its paths from it.
  source_dir = argv[1];
  return RUN_ALL_TESTS();
}
