// The manual pages and the docs held to the programs: groff finds nothing to
// warn about in the pages, their OPTIONS sections and the docs name exactly
// the options that --help gives, and every ```sh block of README.md and
// docs/*.md runs in a copy of the tree.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;

const std::string source_dir = QUILL_SOURCE_DIR;
const std::string bin_dir = QUILL_BIN_DIR;
const char* const program_names[] = {"quillamoro", "xmrender"};
// The docs page that owns each program's options.
const std::map<std::string, std::string> program_page = {{"quillamoro", "docs/player.md"},
                                                         {"xmrender", "docs/rendering.md"}};

constexpr double block_time_limit_seconds = 60;
// Stops before CTest's own limit of 600 s would cut the report off.
constexpr double blocks_time_budget_seconds = 420;

std::string read_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "-x" or "--xyz", with whatever follows: "-" (standard output), "--" (the
// end of the options) and "-5" are not options.
bool option_like(const std::string& word) {
    if (word.size() >= 2 && word[0] == '-' && is_letter(word[1])) return true;
    return word.size() >= 3 && word[0] == '-' && word[1] == '-' && is_letter(word[2]);
}

// Words of running text, cut at blanks and at what stands around options in
// usage lines and prose: "[--seconds S | --frames N]", "-h, --help", "`-V`".
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    auto end_word = [&] {
        while (!word.empty() && (word.back() == '.' || word.back() == ':')) word.pop_back();
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("[](){}|,;\"'`<>", c)))
            end_word();
        else
            word += c;
    }
    end_word();
    return words;
}

std::set<std::string> options_in(const std::string& text) {
    std::set<std::string> options;
    for (const std::string& word : words_of(text))
        if (option_like(word)) options.insert(word);
    return options;
}

std::string joined(const std::set<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
    return text;
}

std::string program_path(const std::string& name) { return bin_dir + "/" + name; }

std::set<std::string> help_options(const std::string& program) {
    const ProcessResult help = run_process({program_path(program), "--help"}, 60);
    EXPECT_EQ(help.exit_code, 0) << program << " --help\n" << help.standard_error;
    return options_in(help.standard_output);
}

std::string man_page_path(const std::string& program) { return source_dir + "/docs/man/" + program + ".1"; }

// --- Manual pages -------------------------------------------------------------

// The text of man(7) source as far as finding options needs: hyphens and
// quotes spelt out, font changes and comments gone.
std::string roff_text(const std::string& source) {
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c != '\\' || i + 1 >= source.size()) {
            text += c;
            continue;
        }
        const char escape = source[++i];
        if (escape == '-' || escape == 'e' || escape == ' ') {
            text += escape == 'e' ? '\\' : escape;
        } else if (escape == 'f') {
            // \fB, \f(CW, \f[BI]
            if (i + 1 < source.size() && source[i + 1] == '(') i += 3;
            else if (i + 1 < source.size() && source[i + 1] == '[') i = source.find(']', i);
            else ++i;
            if (i == std::string::npos) break;
        } else if (escape == '(') {
            const std::string name = source.substr(i + 1, 2);
            text += name == "aq" ? "'" : name == "lq" || name == "rq" ? "\"" : " ";
            i += 2;
        } else if (escape == '"') {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
            text += '\n';
        }
        // Anything else (\&, \%, \c ...) prints nothing that matters here.
    }
    return text;
}

// The lines of one .SH section, its heading left out.
std::string man_section(const std::string& source, const std::string& name) {
    std::string section;
    bool inside = false;
    for (const std::string& line : lines_of(source)) {
        if (line.rfind(".SH", 0) == 0) {
            std::string heading = trimmed(line.substr(3));
            heading.erase(std::remove(heading.begin(), heading.end(), '"'), heading.end());
            inside = heading == name;
            continue;
        }
        if (inside) section += line + "\n";
    }
    return section;
}

std::set<std::string> page_options(const std::string& page_source) {
    return options_in(roff_text(man_section(page_source, "OPTIONS")));
}

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// What `groff -man -ww -z` says of a page: nothing, for a page without faults.
std::string groff_complaints(const std::string& page) {
    const std::string groff = find_on_path("groff");
    if (groff.empty()) return "groff is missing (scripts/setup.sh test installs groff-base)";
    const ProcessResult result = run_process({groff, "-man", "-ww", "-z", page}, 60);
    if (result.exit_code != 0) return "status " + std::to_string(result.exit_code) + "\n" + result.standard_error;
    return result.standard_error;
}

TEST(ManPages, GroffHasNothingToSay) {
    TempDir dir;
    // A page with a fault that groff must report: proof that a complaint
    // would be seen.
    std::string faulty = read_text(man_page_path("xmrender"));
    faulty.insert(faulty.find(".SH OPTIONS"), ".XX an undefined macro\n");
    write_file_bytes(dir.file("faulty.1"), std::vector<std::uint8_t>(faulty.begin(), faulty.end()));
    const struct {
        std::string page;
        bool clean;
    } cases[] = {
        {man_page_path("quillamoro"), true},
        {man_page_path("xmrender"), true},
        {dir.file("faulty.1"), false},
    };
    for (const auto& c : cases) {
        const std::string complaints = groff_complaints(c.page);
        if (c.clean)
            EXPECT_EQ(complaints, "") << c.page;
        else
            EXPECT_NE(complaints.find("macro 'XX' not defined"), std::string::npos) << c.page << "\n" << complaints;
    }
}

// The OPTIONS section and --help name the same options, both ways; the rows
// with a page changed show that a difference either way is found, and that an
// option named outside OPTIONS does not count.
TEST(ManPages, OptionsAreThoseOfTheHelp) {
    const struct {
        const char* what;
        std::string program;
        std::vector<std::pair<std::string, std::string>> edits;  // replace first with second, in the page
        std::set<std::string> only_in_help;
        std::set<std::string> only_in_page;
    } cases[] = {
        {"quillamoro as written", "quillamoro", {}, {}, {}},
        {"xmrender as written", "xmrender", {}, {}, {}},
        {"a short option left out", "quillamoro", {{".BR \\-V \", \" \\-\\-version", ".B \\-\\-version"}}, {"-V"}, {}},
        {"an option renamed everywhere in OPTIONS", "xmrender",
         {{".BI \\-\\-frames \" N\"", ".BI \\-\\-framez \" N\""}, {".B \\-\\-seconds\nand\n.BR \\-\\-frames ,", ".B \\-\\-seconds\nand\n.BR \\-\\-framez ,"}},
         {"--frames"}, {"--framez"}},
        {"an option the program lacks", "quillamoro",
         {{".SH SONG LISTS", ".TP\n.B \\-\\-fade\nFades out.\n.SH SONG LISTS"}},
         {}, {"--fade"}},
        {"an option named outside OPTIONS", "xmrender", {{".SH FILES", ".SH FILES\nSee \\fB\\-\\-loop\\fR."}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string page = read_text(man_page_path(c.program));
        for (const auto& [from, to] : c.edits) {
            const std::size_t at = page.find(from);
            ASSERT_NE(at, std::string::npos) << "the page no longer holds: " << from;
            page.replace(at, from.size(), to);
        }
        const std::set<std::string> help = help_options(c.program);
        ASSERT_FALSE(help.empty());
        const std::set<std::string> in_page = page_options(page);
        std::set<std::string> only_in_help, only_in_page;
        std::set_difference(help.begin(), help.end(), in_page.begin(), in_page.end(),
                            std::inserter(only_in_help, only_in_help.end()));
        std::set_difference(in_page.begin(), in_page.end(), help.begin(), help.end(),
                            std::inserter(only_in_page, only_in_page.end()));
        EXPECT_EQ(joined(only_in_help), joined(c.only_in_help)) << "in " << c.program << " --help, not in its page";
        EXPECT_EQ(joined(only_in_page), joined(c.only_in_page)) << "in the page's OPTIONS, not in " << c.program
                                                                << " --help";
    }
}

// .TH's fourth field is what --version prints: a release updates both.
TEST(ManPages, TitleLineGivesTheVersion) {
    for (const char* program : program_names) {
        const ProcessResult version = run_process({program_path(program), "--version"}, 60);
        ASSERT_EQ(version.exit_code, 0) << program;
        std::smatch title;
        const std::string page = read_text(man_page_path(program));
        ASSERT_TRUE(std::regex_search(page, title, std::regex("\n\\.TH \\S+ 1 \\S+ \"([^\"]*)\"")))
            << program;
        EXPECT_EQ(title[1].str() + "\n", version.standard_output) << program;
    }
}

// --- Markdown -----------------------------------------------------------------

struct CodeBlock {
    std::string info;  // the first word after the opening fence: "sh", "text", ""
    int fence_line;    // 1-based
    std::vector<std::string> lines;
};

struct CodeSpan {
    int line;  // where it opens
    std::string text;
};

struct MarkdownCode {
    std::vector<CodeBlock> blocks;
    std::vector<CodeSpan> spans;
};

// The code spans of one paragraph; a span may run over line ends, which it
// reads as spaces.
void paragraph_spans(const std::vector<std::string>& lines, int first_line, std::vector<CodeSpan>& spans) {
    std::string text;
    std::vector<std::size_t> line_starts;
    for (const std::string& line : lines) {
        line_starts.push_back(text.size());
        text += line + "\n";
    }
    auto line_at = [&](std::size_t offset) {
        return first_line + static_cast<int>(std::upper_bound(line_starts.begin(), line_starts.end(), offset) -
                                              line_starts.begin()) - 1;
    };
    auto run_length = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && text[end] == '`') ++end;
        return end - at;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            i += 2;
            continue;
        }
        if (text[i] != '`') {
            ++i;
            continue;
        }
        const std::size_t opening = run_length(i);
        std::size_t close = i + opening;
        while (close < text.size() && (text[close] != '`' || run_length(close) != opening))
            close += text[close] == '`' ? run_length(close) : 1;
        if (close >= text.size()) {
            i += opening;  // no closing run: the backticks are text
            continue;
        }
        std::string content = text.substr(i + opening, close - i - opening);
        std::replace(content.begin(), content.end(), '\n', ' ');
        if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' && trimmed(content) != "")
            content = content.substr(1, content.size() - 2);
        spans.push_back({line_at(i), content});
        i = close + opening;
    }
}

MarkdownCode markdown_code(const std::string& markdown) {
    MarkdownCode code;
    const std::vector<std::string> lines = lines_of(markdown);
    const std::regex opening_fence(R"(^(\s*)(`{3,}|~{3,})\s*([^\s`]*).*$)");
    std::vector<std::string> paragraph;
    int paragraph_line = 0;
    auto end_paragraph = [&] {
        paragraph_spans(paragraph, paragraph_line, code.spans);
        paragraph.clear();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch fence;
        if (std::regex_match(lines[i], fence, opening_fence)) {
            end_paragraph();
            const std::size_t indent = fence[1].length();
            const std::string marker = fence[2].str();
            CodeBlock block{fence[3].str(), static_cast<int>(i) + 1, {}};
            const std::regex closing_fence("^\\s*" + std::string(1, marker[0]) + "{" +
                                           std::to_string(marker.size()) + ",}\\s*$");
            for (++i; i < lines.size() && !std::regex_match(lines[i], closing_fence); ++i) {
                std::size_t strip = 0;
                while (strip < indent && strip < lines[i].size() && lines[i][strip] == ' ') ++strip;
                block.lines.push_back(lines[i].substr(strip));
            }
            code.blocks.push_back(block);
            continue;
        }
        if (trimmed(lines[i]).empty()) {
            end_paragraph();
            continue;
        }
        if (paragraph.empty()) paragraph_line = static_cast<int>(i) + 1;
        paragraph.push_back(lines[i]);
    }
    end_paragraph();
    return code;
}

// --- Commands in the docs -----------------------------------------------------

struct NamedOption {
    std::string program;
    std::string option;
    bool operator==(const NamedOption& other) const { return program == other.program && option == other.option; }
};

std::string base_name(const std::string& word) { return word.substr(word.find_last_of("/\\") + 1); }

// quillamoro or xmrender, under any path, with or without .exe; else "".
std::string program_of(const std::string& word) {
    std::string name = base_name(word);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name == "quillamoro" || name == "xmrender" ? name : "";
}

// Words before the program that leave it the command: VAR=value and the
// commands that run another (Wine for the Windows builds).
bool before_the_command(const std::string& word) {
    static const std::regex setting("^[A-Za-z_][A-Za-z0-9_]*=.*");
    static const std::set<std::string> launchers = {"env", "exec", "time", "nohup", "wine", "wine64"};
    return std::regex_match(word, setting) || launchers.count(base_name(word)) > 0;
}

// The options given to quillamoro or xmrender in one line of shell: each
// command runs to a |, ;, && or the end, and a # starts a comment. A | inside
// [...] is a usage line's "either", not a pipe.
std::vector<NamedOption> command_options(const std::string& code) {
    std::vector<NamedOption> found;
    std::string program;
    bool command_start = true;
    int brackets = 0;
    std::string word;
    auto take_word = [&] {
        if (word.empty()) return;
        if (command_start) {
            if (!before_the_command(word)) {
                program = program_of(word);
                command_start = false;
            }
        } else if (!program.empty() && option_like(word)) {
            // "--help." at the end of a sentence in a span
            while (word.back() == '.' || word.back() == ',' || word.back() == ':') word.pop_back();
            found.push_back({program, word});
        }
        word.clear();
    };
    auto end_command = [&] {
        take_word();
        program.clear();
        command_start = true;
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '#' && word.empty()) break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            take_word();
        } else if (c == '"' || c == '\'') {
            // Quotes only group; the words inside still count.
        } else if (c == '[') {
            take_word();
            ++brackets;
        } else if (c == ']') {
            take_word();
            if (brackets > 0) --brackets;
        } else if (c == '|') {
            if (brackets > 0) take_word();
            else end_command();
        } else if (c == ';' || c == '`') {
            end_command();
        } else if (c == '&') {
            if (!word.empty() && (word.back() == '>' || word.back() == '<')) word += c;  // 2>&1
            else end_command();
        } else if (c == '(' && (word.empty() || word == "$")) {
            word.clear();
            end_command();
        } else if (c == ')') {
            take_word();
            program.clear();
            command_start = false;
        } else {
            word += c;
        }
    }
    take_word();
    return found;
}

struct DocsOption {
    NamedOption named;
    int line;
    std::string code;
};

// Every option given to either program in a Markdown file's code: the lines
// of its fenced blocks (of any kind; lines continued with \ joined) and its
// code spans.
std::vector<DocsOption> docs_options(const std::string& markdown) {
    std::vector<DocsOption> found;
    auto scan = [&](const std::string& code, int line) {
        for (const NamedOption& named : command_options(code)) found.push_back({named, line, code});
    };
    const MarkdownCode code = markdown_code(markdown);
    for (const CodeBlock& block : code.blocks) {
        std::string command;
        int command_line = 0;
        for (std::size_t i = 0; i < block.lines.size(); ++i) {
            if (command.empty()) command_line = block.fence_line + 1 + static_cast<int>(i);
            const std::string& line = block.lines[i];
            if (!line.empty() && line.back() == '\\') {
                command += line.substr(0, line.size() - 1) + " ";
                continue;
            }
            scan(command + line, command_line);
            command.clear();
        }
        if (!command.empty()) scan(command, command_line);
    }
    for (const CodeSpan& span : code.spans) scan(span.text, span.line);
    return found;
}

bool span_is_an_option(const std::string& text) {
    static const std::regex option("^(--[A-Za-z][A-Za-z0-9-]*|-[A-Za-z])$");
    return std::regex_match(text, option);
}

using HelpOptions = std::map<std::string, std::set<std::string>>;

// What is wrong with the options a docs file (README.md, docs/player.md ...)
// names: one line each, empty when nothing is.
std::vector<std::string> option_findings(const std::string& name, const std::string& markdown,
                                         const HelpOptions& helps) {
    std::vector<std::string> findings;
    for (const DocsOption& found : docs_options(markdown)) {
        if (helps.at(found.named.program).count(found.named.option)) continue;
        findings.push_back(name + ":" + std::to_string(found.line) + ": " + found.named.program + " has no option " +
                           found.named.option + ", in: " + found.code);
    }
    for (const auto& [program, page] : program_page) {
        if (name != page) continue;
        for (const CodeSpan& span : markdown_code(markdown).spans) {
            if (!span_is_an_option(span.text) || helps.at(program).count(span.text)) continue;
            findings.push_back(name + ":" + std::to_string(span.line) + ": `" + span.text +
                               "` is not an option of " + program);
        }
    }
    return findings;
}

// The options of `help` that a page never names.
std::set<std::string> options_missing_from(const std::string& page_text, const std::set<std::string>& help) {
    const std::set<std::string> named = options_in(page_text);
    std::set<std::string> missing;
    for (const std::string& option : help)
        if (!named.count(option)) missing.insert(option);
    return missing;
}

// README.md and docs/*.md, as names from the top of the tree.
std::vector<std::string> docs_files() {
    std::vector<std::string> names = {"README.md"};
    std::vector<std::string> pages;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(source_dir + "/docs", missing))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            pages.push_back("docs/" + entry.path().filename().string());
    std::sort(pages.begin(), pages.end());
    names.insert(names.end(), pages.begin(), pages.end());
    return names;
}

HelpOptions all_help_options() {
    HelpOptions helps;
    for (const char* program : program_names) helps[program] = help_options(program);
    return helps;
}

TEST(DocsParsing, OptionsOfTheCommandsInALine) {
    using N = NamedOption;
    const struct {
        std::string code;
        std::vector<NamedOption> expected;
    } cases[] = {
        {"build/bin/xmrender --seconds 10 - | aplay", {N{"xmrender", "--seconds"}}},
        {"SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/q.raw build/bin/quillamoro --replay compact",
         {N{"quillamoro", "--replay"}}},
        {"cmake --build build --target quillamoro", {}},
        {"pkg-config --cflags --libs quillamoro", {}},
        {"build/bin/xmrender [--song FILE.xm] [--replay compact|tracker] [--seconds S | --frames N] OUT.wav",
         {N{"xmrender", "--song"}, N{"xmrender", "--replay"}, N{"xmrender", "--seconds"}, N{"xmrender", "--frames"}}},
        {"xmrender --check a.xm; quillamoro -V && echo --loop", {N{"xmrender", "--check"}, N{"quillamoro", "-V"}}},
        {"wine build-windows-x64/bin/xmrender.exe --frames 5 OUT.wav", {N{"xmrender", "--frames"}}},
        {"\"$build\"/bin/xmrender --song \"$song\" out.wav 2>&1 | cat", {N{"xmrender", "--song"}}},
        {"cat list | xmrender --song=a.xm -", {N{"xmrender", "--song=a.xm"}}},
        {"quillamoro -hV", {N{"quillamoro", "-hV"}}},
        {"quillamoro song.xm   # press Escape, or --loop", {}},
        {"echo $(build/bin/quillamoro --version) --loop", {N{"quillamoro", "--version"}}},
        {"quillamoro: warning: 'c.xm' is cut short --at byte 400", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(command_options(c.code), c.expected) << c.code;
}

TEST(DocsParsing, CodeOfAMarkdownFile) {
    const std::string markdown =
        "Text with `xmrender\n"
        "--check` over a line end, ``a ` b`` and \\`not code`.\n"
        "\n"
        "```sh\n"
        "echo one\n"
        "```\n"
        "1. A step:\n"
        "   ~~~text\n"
        "   quillamoro --loop\n"
        "   ~~~\n"
        "````c\n"
        "```\n"
        "````\n";
    const MarkdownCode code = markdown_code(markdown);
    ASSERT_EQ(code.spans.size(), 2u);
    EXPECT_EQ(code.spans[0].text, "xmrender --check");
    EXPECT_EQ(code.spans[0].line, 1);
    EXPECT_EQ(code.spans[1].text, "a ` b");
    ASSERT_EQ(code.blocks.size(), 3u);
    EXPECT_EQ(code.blocks[0].info, "sh");
    EXPECT_EQ(code.blocks[0].fence_line, 4);
    EXPECT_EQ(code.blocks[0].lines, std::vector<std::string>{"echo one"});
    EXPECT_EQ(code.blocks[1].info, "text");
    EXPECT_EQ(code.blocks[1].lines, std::vector<std::string>{"quillamoro --loop"});
    EXPECT_EQ(code.blocks[2].info, "c");
    EXPECT_EQ(code.blocks[2].lines, std::vector<std::string>{"```"});
}

// The checks on small pages, so that each is seen to fail.
TEST(DocsOptions, FindingsOnSmallPages) {
    const HelpOptions helps = all_help_options();
    const struct {
        std::string name;
        std::string markdown;
        std::vector<std::string> expected;
    } cases[] = {
        {"README.md", "Run `build/bin/xmrender --check a.xm` or `quillamoro --replay tracker a.xm`.\n", {}},
        {"README.md", "Run `quillamoro --fade a.xm`.\n",
         {"README.md:1: quillamoro has no option --fade, in: quillamoro --fade a.xm"}},
        {"docs/rendering.md", "```sh\nbuild/bin/xmrender --song a.xm \\\n  --second 2 out.wav\n```\n",
         {"docs/rendering.md:2: xmrender has no option --second, in: build/bin/xmrender --song a.xm    --second 2 "
          "out.wav"}},
        {"docs/player.md", "Without `--seconds` it plays on.\n",
         {"docs/player.md:1: `--seconds` is not an option of quillamoro"}},
        {"docs/rendering.md", "Without `--seconds` it renders to the end; `-` is standard output.\n", {}},
        {"docs/engine.md", "`--seconds` and `--loop` belong to no page here.\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(option_findings(c.name, c.markdown, helps), c.expected) << c.markdown;

    EXPECT_EQ(joined(options_missing_from("`--song`, `--seconds` and `-h`, `--help`.", helps.at("xmrender"))),
              "--check --frames --info --replay --stereo --version -V");
    EXPECT_EQ(joined(options_missing_from("```\nquillamoro [--replay R] [--shuffle [--seed N]] [--repeat N | --loop]\n"
                                          "           [--mute LIST | --solo LIST] [--buffer MS] [--stereo PERCENT]\n"
                                          "           [--playlist FILE]... [--info]\n```\n"
                                          "`-h`, `--help`, `-V`, `--version`",
                                          helps.at("quillamoro"))),
              "");
}

TEST(DocsOptions, NamedOptionsAreInTheHelp) {
    const HelpOptions helps = all_help_options();
    for (const std::string& name : docs_files())
        for (const std::string& finding : option_findings(name, read_text(source_dir + "/" + name), helps))
            ADD_FAILURE() << finding;
}

TEST(DocsOptions, EveryOptionIsInItsPage) {
    for (const auto& [program, page] : program_page) {
        const std::string path = source_dir + "/" + page;
        if (!fs::exists(path)) {
            ADD_FAILURE() << page << " is missing";
            continue;
        }
        const std::set<std::string> missing = options_missing_from(read_text(path), help_options(program));
        EXPECT_TRUE(missing.empty()) << page << " never names these options of " << program << ": " << joined(missing);
    }
}

// --- Shell blocks -------------------------------------------------------------

struct ShellBlock {
    std::string file;
    int line;  // the opening fence's
    std::string text;
    std::string skip_reason;  // from "# not run: REASON"; empty: the block runs
    std::string fault;        // a "# not run" line without a reason
};

// A first line "# not run: REASON" skips the block; a marker that gives no
// reason is a fault, not a skip.
void read_not_run(const std::string& first_line, std::string& reason, std::string& fault) {
    static const std::regex marker(R"(^#\s*not run\b.*)");
    static const std::regex with_reason(R"(^# not run: *(\S.*?)\s*$)");
    std::smatch match;
    if (!std::regex_match(first_line, marker)) return;
    if (std::regex_match(first_line, match, with_reason)) reason = match[1].str();
    else fault = "write the first line as '# not run: REASON', not '" + first_line + "'";
}

std::vector<ShellBlock> shell_blocks(const std::string& file, const std::string& markdown) {
    std::vector<ShellBlock> blocks;
    for (const CodeBlock& block : markdown_code(markdown).blocks) {
        if (block.info != "sh") continue;
        ShellBlock shell{file, block.fence_line, {}, {}, {}};
        for (const std::string& line : block.lines) shell.text += line + "\n";
        if (!block.lines.empty()) read_not_run(trimmed(block.lines.front()), shell.skip_reason, shell.fault);
        blocks.push_back(shell);
    }
    return blocks;
}

TEST(DocsParsing, NotRunMarker) {
    const struct {
        std::string first_line;
        std::string reason;
        bool fault;
    } cases[] = {
        {"# not run: installs packages", "installs packages", false},
        {"# not run:   takes fifteen minutes  ", "takes fifteen minutes", false},
        {"# not run:", "", true},
        {"# not run:   ", "", true},
        {"#not run: plays a song", "", true},
        {"# not run - plays a song", "", true},
        {"# not running anything odd here", "", false},
        {"# builds the program", "", false},
    };
    for (const auto& c : cases) {
        std::string reason, fault;
        read_not_run(c.first_line, reason, fault);
        EXPECT_EQ(reason, c.reason) << c.first_line;
        EXPECT_EQ(!fault.empty(), c.fault) << c.first_line;
    }
}

// What a reader's shell would have, and nothing of the test's own: no
// SDL_AUDIODRIVER. The sanitizers' settings stay, for the programs the block
// starts. `guard_folder` comes first on the path (see guard_package_tools).
std::vector<std::string> block_environment(const std::string& home, const std::string& guard_folder) {
    std::vector<std::string> environment = {"PATH=" + guard_folder + ":/usr/local/bin:/usr/bin:/bin",
                                            "HOME=" + home};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    return environment;
}

// Blocks that install packages belong under "# not run"; one that slips
// through must not change the machine, nor be killed at its time limit
// halfway through an install. These stand in for the package tools and refuse.
void guard_package_tools(const std::string& folder) {
    const std::string refuse = "echo \"docs block: $(basename \"$0\") $* is not run here\" >&2; exit 1\n";
    const std::map<std::string, std::string> tools = {
        {"apt-get", refuse},
        {"apt", refuse},
        {"sudo", refuse},
        {"localedef", refuse},
        // setup.sh asks dpkg which architectures there are; that may go through.
        {"dpkg", "case \"$1\" in --print-architecture|--print-foreign-architectures) exec /usr/bin/dpkg \"$@\";; esac\n" +
                     refuse},
    };
    for (const auto& [name, body] : tools) {
        const std::string path = folder + "/" + name;
        const std::string script = "#!/bin/sh\n" + body;
        write_file_bytes(path, std::vector<std::uint8_t>(script.begin(), script.end()));
        chmod(path.c_str(), 0755);
    }
}

struct BlockRun {
    ProcessResult process;
    double seconds = 0;
};

// Runs `text` as `bash -e` in `directory`, stdin from /dev/null, in a process
// group of its own: at the time limit, or once bash is done, the whole group
// ends, so nothing the block started outlives it.
BlockRun run_block(const std::string& text, const std::string& directory, double limit_seconds,
                   const std::vector<std::string>& environment) {
    ProcessOptions options;
    options.environment = environment;
    options.only_this_environment = true;
    options.working_directory = directory;
    options.own_group = true;
    const auto start = std::chrono::steady_clock::now();
    BlockRun run{run_process({"/bin/bash", "-e", "-c", text}, limit_seconds, options)};
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// The tree as a reader's checkout has it, without build folders and .git,
// and build/ leading to the folder the test runs from (build-asan's
// programs under build-asan).
void make_scratch_tree(const fs::path& scratch) {
    for (const auto& entry : fs::directory_iterator(source_dir)) {
        const std::string name = entry.path().filename().string();
        if (name == ".git" || (entry.is_directory() && name.rfind("build", 0) == 0)) continue;
        fs::copy(entry.path(), scratch / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    fs::create_directory_symlink(fs::canonical(fs::path(bin_dir).parent_path()), scratch / "build");
}

struct BlockPlace {
    TempDir home, guard, tree;
    std::vector<std::string> environment;
    BlockPlace() {
        guard_package_tools(guard.path.string());
        environment = block_environment(home.path.string(), guard.path.string());
        make_scratch_tree(tree.path);
    }
};

std::string outcome(const ProcessResult& run) {
    if (run.timed_out) return "stopped at the time limit";
    if (run.signal) return "ended by signal " + std::to_string(run.signal);
    return "exit status " + std::to_string(run.exit_code);
}

// The runner itself: -e, the limit, the group, the environment, the tree.
TEST(DocsBlocks, RunnerHoldsABlockToItsPlace) {
    BlockPlace place;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const struct {
        std::string text;
        double limit;
        int exit_code;  // -1: stopped at the limit
        std::string absent_from_error;
    } cases[] = {
        {"false\necho after the failure >&2\n", 60, 1, "after the failure"},
        {"cat\n", 60, 0, ""},
        {"test -z \"${SDL_AUDIODRIVER+set}\"\n", 60, 0, ""},
        {"test -L build && test -x build/bin/xmrender && test -f CMakeLists.txt && test ! -e .git\n"
         "test -z \"$(ls -d build?* 2>/dev/null)\"\n",
         60, 0, ""},
        {"(sleep 2; echo left running >&2) &\n", 60, 0, "left running"},
        {"exec >&- 2>&-\nsleep 0.3\nexit 3\n", 60, 3, ""},
        {"sleep 30\n", 1, -1, ""},
        {"apt-get install -y cowsay\n", 60, 1, ""},
    };
    for (const auto& c : cases) {
        const BlockRun run = run_block(c.text, place.tree.path.string(), c.limit, place.environment);
        EXPECT_EQ(run.process.timed_out, c.exit_code == -1) << c.text;
        if (c.exit_code >= 0) {
            EXPECT_EQ(run.process.exit_code, c.exit_code) << c.text << run.process.standard_error;
        }
        EXPECT_LT(run.seconds, c.limit + 5) << c.text;
        if (!c.absent_from_error.empty()) {
            EXPECT_EQ(run.process.standard_error.find(c.absent_from_error), std::string::npos) << c.text;
        }
    }
    unsetenv("SDL_AUDIODRIVER");
}

TEST(DocsBlocks, EveryShellBlockRuns) {
    double spent = 0;
    for (const std::string& name : docs_files()) {
        const std::vector<ShellBlock> blocks = shell_blocks(name, read_text(source_dir + "/" + name));
        if (blocks.empty()) continue;
        // Each file in a fresh tree: its blocks run in order, as a reader
        // follows them, and one page's leftovers do not reach the next.
        BlockPlace place;
        for (const ShellBlock& block : blocks) {
            const std::string where = block.file + ":" + std::to_string(block.line);
            if (!block.fault.empty()) {
                ADD_FAILURE() << where << ": " << block.fault;
                continue;
            }
            if (!block.skip_reason.empty()) {
                std::printf("not run %s: %s\n", where.c_str(), block.skip_reason.c_str());
                continue;
            }
            if (spent > blocks_time_budget_seconds) {
                ADD_FAILURE() << where << ": not run, the blocks before it took " << spent << " s";
                continue;
            }
            const BlockRun run = run_block(block.text, place.tree.path.string(), block_time_limit_seconds,
                                           place.environment);
            spent += run.seconds;
            if (run.process.exit_code == 0) {
                std::printf("ran %s in %.2f s\n", where.c_str(), run.seconds);
                continue;
            }
            ADD_FAILURE() << where << ": the ```sh block failed: " << outcome(run.process) << " after "
                          << static_cast<int>(run.seconds + 0.5) << " s\n--- the block\n"
                          << block.text << "--- its standard error\n"
                          << run.process.standard_error;
        }
    }
}

}  // namespace
