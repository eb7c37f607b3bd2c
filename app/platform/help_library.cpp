// SPDX-License-Identifier: MIT
#include "help_library.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <climits>
#include <map>
#include <optional>
#include <system_error>

namespace platform::help {
namespace {

// A library larger than this is not one of ours: the program's own holds a
// few kilobytes.
constexpr std::size_t kMaxLibraryBytes = 16u << 20;

// The record keys of a library file, shared by parseLibrary and formatLibrary so that both agree
// on the layout. After the signature come the format and the panel count, then for each panel its
// number, title and blocks, closed by "end", and last the checksum. Keys that take a value include
// the space after them, so "panel " does not match a "panels " line.
constexpr std::string_view kFormatKey = "format ";
constexpr std::string_view kPanelsKey = "panels ";
constexpr std::string_view kPanelKey = "panel ";
constexpr std::string_view kTitleKey = "title ";
constexpr std::string_view kHeadingKey = "heading ";
constexpr std::string_view kParaKey = "para ";
constexpr std::string_view kItemKey = "item ";
constexpr std::string_view kEndKey = "end";
constexpr std::string_view kChecksumKey = "checksum ";

// A running 32-bit FNV-1a hash over the lines of a library. It detects damage by accident; it is
// no protection against deliberate change.
class Fnv1a {
public:
    void addLine(std::string_view line)
    {
        for (unsigned char c : line)
            add(c);
        // The line end is hashed too, so moving text across a line break changes the value. It is
        // a plain '\n' even where the file had "\r\n", since Lines strips the '\r'.
        add('\n');
    }
    std::uint32_t value() const { return hash_; }

private:
    void add(unsigned char c)
    {
        hash_ ^= c;
        // Unsigned arithmetic wraps at 32 bits, which the hash relies on.
        hash_ *= 16777619u;
    }
    std::uint32_t hash_ = 2166136261u;
};

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool validUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // The first byte gives the length of the sequence and its top bits of data. A stray
        // continuation byte such as 0x80 matches no form and is refused.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // Checked before the bytes are read, so a sequence cut off at the end does not read past
        // the text.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length: the smallest code that needs that many bytes. C0 80 decodes to 0,
        // below 0x80, and is refused as overlong; ED A0 80 decodes to 0xD800, a surrogate.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool hasControl(std::string_view text, bool tabAllowed)
{
    return std::any_of(text.begin(), text.end(), [tabAllowed](char ch) {
        // As unsigned char, the bytes of UTF-8 sequences are 0x80 and above and are not mistaken
        // for control characters.
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && !(tabAllowed && c == '\t')) || c == 0x7F;
    });
}

// A decimal number of plain digits in 1..max (0..max when zeroAllowed).
bool parseNumber(std::string_view digits, std::uint32_t max, bool zeroAllowed, std::uint32_t& out)
{
    // Nine digits reach at most 999999999, which fits 32 bits, so the conversion cannot overflow
    // and its result needs no check. Leading zeros pass ("007" is 7) as long as the nine digits
    // are kept. `out` is written only on success.
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return false;
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > max || (value == 0 && !zeroAllowed))
        return false;
    out = value;
    return true;
}

std::string_view trim(std::string_view s)
{
    // Only spaces are cut. Tabs do not get this far: compileSource turns them into spaces and
    // parseLibrary refuses them.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Hands out the lines of a text, without their line ends.
class Lines {
public:
    // Keeps a view, as do the lines handed out, so the text must outlive both.
    explicit Lines(std::string_view text) : text_(text) {}

    // The next line; false at the end of the text. `ended` tells whether a
    // newline closed it.
    bool next(std::string_view& line, bool& ended)
    {
        // A final newline does not start another line: "a\n" gives one line with `ended` true,
        // while "a\nb" gives a second one with `ended` false.
        if (pos_ >= text_.size())
            return false;
        ++number_;
        const std::size_t newline = text_.find('\n', pos_);
        ended = newline != std::string_view::npos;
        const std::size_t stop = ended ? newline : text_.size();
        line = text_.substr(pos_, stop - pos_);
        pos_ = ended ? newline + 1 : text_.size();
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }
    int number() const { return number_; }
    bool atEnd() const { return pos_ >= text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

ReadResult failure(ReadStatus status, int line, std::string detail)
{
    ReadResult result;
    result.status = status;
    result.line = line;
    result.detail = std::move(detail);
    return result;
}

// Takes the text after `key` when `line` begins with it.
bool field(std::string_view line, std::string_view key, std::string_view& rest)
{
    if (!line.starts_with(key))
        return false;
    rest = line.substr(key.size());
    return true;
}

std::string hex8(std::uint32_t value)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // Padded to eight digits, so 0x1a becomes "0000001a". parseLibrary compares the checksum as
    // text, which makes the zeros and the lower case part of the format.
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

} // namespace

const Panel* Library::find(std::uint32_t number) const
{
    // The binary search needs the panels in ascending order of number; compileSource sorts them
    // and parseLibrary refuses any other order. The pointer returned points into the vector and is
    // lost when that changes.
    auto it = std::lower_bound(panels.begin(), panels.end(), number,
                               [](const Panel& p, std::uint32_t n) { return p.number < n; });
    return it != panels.end() && it->number == number ? &*it : nullptr;
}

const char* describe(ReadStatus status)
{
    switch (status) {
    case ReadStatus::Ok: return "read";
    case ReadStatus::CannotOpen: return "cannot be opened";
    case ReadStatus::NotHelpLibrary: return "is not a help library";
    case ReadStatus::UnsupportedVersion: return "is of a format this program does not know";
    case ReadStatus::Truncated: return "is cut short";
    case ReadStatus::Damaged: return "is damaged";
    }
    // Reached only by a value outside the enumeration.
    return "is damaged";
}

// Reads the records strictly in order and stops at the first fault, which is returned with its
// line number. Each line joins the checksum as it is accepted, and the library is handed out only
// after the checksum has matched, so a caller gets no half-read panels.
ReadResult parseLibrary(std::string_view text)
{
    if (text.size() > kMaxLibraryBytes)
        return failure(ReadStatus::Damaged, 0, "larger than any help library");

    Lines lines(text);
    Fnv1a checksum;
    std::string_view line;
    bool ended = false;

    // The signature is read without `take`, so that some other kind of file is reported as not
    // being a help library rather than as damaged.
    if (!lines.next(line, ended))
        return failure(ReadStatus::Truncated, 0, "the file is empty");
    if (line != kSignature) {
        // A file that stops part-way through the signature was cut short; any other mismatch means
        // a different kind of file.
        if (!ended && kSignature.starts_with(line))
            return failure(ReadStatus::Truncated, 1, "the file ends inside the signature");
        return failure(ReadStatus::NotHelpLibrary, 1, "no help library signature");
    }

    // Every record ends with a newline, so a line without one was cut off.
    auto take = [&](std::string_view& out) -> std::optional<ReadResult> {
        // An empty optional means that the line is good; otherwise it holds the failure to return.
        // The missing line would have been the next one, hence the + 1.
        if (!lines.next(out, ended))
            return failure(ReadStatus::Truncated, lines.number() + 1, "the file ends before its checksum");
        if (!ended)
            return failure(ReadStatus::Truncated, lines.number(), "the last line is cut short");
        if (!validUtf8(out) || hasControl(out, false))
            return failure(ReadStatus::Damaged, lines.number(), "not plain UTF-8 text");
        return std::nullopt;
    };
    checksum.addLine(line);
    if (!ended)
        return failure(ReadStatus::Truncated, 1, "the file ends after the signature");

    std::string_view rest;
    if (auto p = take(line))
        return *p;
    std::uint32_t version = 0;
    // Zero and large numbers are let through here, so an unknown format reaches the next check and
    // is reported as unsupported, not as damage.
    if (!field(line, kFormatKey, rest) || !parseNumber(rest, 999999999, true, version))
        return failure(ReadStatus::Damaged, lines.number(), "no format line");
    // Checked before anything further is read, as another format may arrange its records
    // differently.
    if (version != static_cast<std::uint32_t>(kFormatVersion))
        return failure(ReadStatus::UnsupportedVersion, lines.number(), "format " + std::string(rest));
    checksum.addLine(line);

    if (auto p = take(line))
        return *p;
    std::uint32_t count = 0;
    if (!field(line, kPanelsKey, rest) || !parseNumber(rest, kMaxPanelNumber, true, count))
        return failure(ReadStatus::Damaged, lines.number(), "no panel count");
    checksum.addLine(line);

    Library library;
    // The count has been held to kMaxPanelNumber, so a damaged count cannot ask for an unbounded
    // amount of memory.
    library.panels.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Panel panel;
        if (auto p = take(line))
            return *p;
        if (!field(line, kPanelKey, rest) || !parseNumber(rest, kMaxPanelNumber, false, panel.number))
            return failure(ReadStatus::Damaged, lines.number(),
                           line.starts_with(kChecksumKey) ? "fewer panels than counted" : "a panel was expected");
        // Numbers must rise strictly, which rules out duplicates and keeps the binary search in
        // Library::find valid.
        if (!library.panels.empty() && panel.number <= library.panels.back().number)
            return failure(ReadStatus::Damaged, lines.number(), "panels out of order");
        checksum.addLine(line);

        if (auto p = take(line))
            return *p;
        if (!field(line, kTitleKey, rest) || trim(rest).empty())
            return failure(ReadStatus::Damaged, lines.number(), "a panel without a title");
        // Trimming only tests for emptiness; the title is stored as it stands, so formatLibrary
        // writes the same line again.
        panel.title = std::string(rest);
        checksum.addLine(line);

        for (;;) {
            if (auto p = take(line))
                return *p;
            // Added before the test for the end record, because formatLibrary counts that line in
            // the checksum as well.
            checksum.addLine(line);
            if (line == kEndKey)
                break;
            Block block;
            if (field(line, kHeadingKey, rest))
                block.kind = Block::Kind::Heading;
            else if (field(line, kParaKey, rest))
                block.kind = Block::Kind::Paragraph;
            else if (field(line, kItemKey, rest))
                block.kind = Block::Kind::Item;
            else
                return failure(ReadStatus::Damaged, lines.number(), "an unknown record");
            if (trim(rest).empty())
                return failure(ReadStatus::Damaged, lines.number(), "a record without text");
            block.text = std::string(rest);
            panel.body.push_back(std::move(block));
        }
        library.panels.push_back(std::move(panel));
    }

    if (auto p = take(line))
        return *p;
    if (!field(line, kChecksumKey, rest))
        return failure(ReadStatus::Damaged, lines.number(),
                       line.starts_with(kPanelKey) ? "more panels than counted" : "no checksum");
    // The checksum line is not part of its own sum.
    if (rest != hex8(checksum.value()))
        return failure(ReadStatus::Damaged, lines.number(), "the checksum does not match");
    // The checksum does not cover what follows it, so anything there is refused.
    if (!lines.atEnd())
        return failure(ReadStatus::Damaged, lines.number() + 1, "text after the checksum");

    ReadResult result;
    // No status is set here: success rests on the default that ReadResult gives it.
    result.library = std::move(library);
    return result;
}

ReadResult readLibrary(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return failure(ReadStatus::CannotOpen, 0, "cannot open " + path);
    std::string text;
    char buffer[8192];
    // The last, partly filled read reports failure although it delivered bytes, hence the look at
    // gcount(). A 10000-byte file comes as 8192 bytes, then 1808, and then 0 ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Stops soon after the limit instead of reading on; parseLibrary then reports the size.
        if (text.size() > kMaxLibraryBytes)
            break;
    }
    // Tells a read error from the ordinary end of the file, which sets other flags.
    if (in.bad())
        return failure(ReadStatus::CannotOpen, 0, "cannot read " + path);
    return parseLibrary(text);
}

// Writes the form that parseLibrary reads. It checks nothing itself: panels out of order, empty
// texts or line breaks within a text would give a file that parseLibrary refuses.
std::string formatLibrary(const Library& library)
{
    std::string out;
    Fnv1a checksum;
    // Hashes and writes the same line in one place, so the checksum cannot drift from the output.
    auto put = [&](std::string_view key, std::string_view value) {
        std::string line(key);
        line += value;
        checksum.addLine(line);
        out += line;
        out += '\n';
    };
    put(kSignature, "");
    put(kFormatKey, std::to_string(kFormatVersion));
    put(kPanelsKey, std::to_string(library.panels.size()));
    for (const Panel& panel : library.panels) {
        put(kPanelKey, std::to_string(panel.number));
        put(kTitleKey, panel.title);
        for (const Block& block : panel.body) {
            switch (block.kind) {
            case Block::Kind::Heading: put(kHeadingKey, block.text); break;
            case Block::Kind::Paragraph: put(kParaKey, block.text); break;
            case Block::Kind::Item: put(kItemKey, block.text); break;
            }
        }
        put(kEndKey, "");
    }
    // Appended directly and not through `put`, because the checksum does not cover its own line.
    out += kChecksumKey;
    out += hex8(checksum.value());
    out += '\n';
    return out;
}

// Turns help source into a library. It does not stop at the first error but collects them, so one
// run shows the author as many as possible. `required` lists the panel numbers that must be
// defined. With any error at all the returned library is empty.
CompileResult compileSource(std::string_view text, std::span<const std::uint32_t> required)
{
    CompileResult result;
    auto error = [&](int line, std::string message) { result.errors.push_back({line, std::move(message)}); };

    std::map<std::uint32_t, int> firstLine; // panel number -> line of its :panel
    Panel* panel = nullptr;                 // the panel being filled, if any
    Panel discarded;                        // takes the text of a panel in error
    int panelLine = 0;
    bool outsideReported = false;
    bool blockOpen = false;

    auto closeBlock = [&] { blockOpen = false; };
    // Must run before `panel` or `panelLine` moves on, since it judges the panel just ended.
    // Headings alone do not count as text. A panel already in error points to `discarded` and is
    // not reported again.
    auto finishPanel = [&] {
        closeBlock();
        if (panel != nullptr && panel != &discarded &&
            std::none_of(panel->body.begin(), panel->body.end(),
                         [](const Block& b) { return b.kind != Block::Kind::Heading; }))
            error(panelLine, "panel " + std::to_string(panel->number) + " has no text");
        panel = nullptr;
    };
    auto startBlock = [&](int lineNo, Block::Kind kind, std::string_view words) {
        closeBlock();
        if (panel == nullptr) {
            // One report covers a whole stretch of text before the first panel, instead of one for
            // each line.
            if (!outsideReported)
                error(lineNo, "text outside a panel (start one with \":panel NUMBER TITLE\")");
            outsideReported = true;
            return;
        }
        panel->body.push_back(Block{kind, std::string(words)});
        // A heading takes no continuation, so the line after it starts a paragraph.
        blockOpen = kind != Block::Kind::Heading;
    };
    auto continueBlock = [&](std::string_view words) {
        // May be called only with a panel whose body holds a block; the loop below tests for that
        // first.
        Block& block = panel->body.back();
        block.text += ' ';
        block.text += words;
    };

    Lines lines(text);
    std::string_view raw;
    bool ended = false;
    while (lines.next(raw, ended)) {
        const int lineNo = lines.number();
        if (!validUtf8(raw)) {
            error(lineNo, "the line is not valid UTF-8");
            continue;
        }
        if (hasControl(raw, true)) {
            error(lineNo, "the line holds a control character");
            continue;
        }
        // The copy lives for one pass of the loop and the views below point into it, so titles and
        // blocks are stored as strings.
        std::string expanded(raw);
        std::replace(expanded.begin(), expanded.end(), '\t', ' ');
        const std::string_view line = expanded;

        // Only a '#' in the first column makes a comment. It leaves an open block open, so a
        // paragraph runs on across it, whereas a blank line ends it.
        if (line.starts_with('#'))
            continue;
        if (trim(line).empty()) {
            closeBlock();
            continue;
        }
        if (line.starts_with(':')) {
            // Without a space the whole line is the directive and `rest` is empty.
            const std::size_t space = line.find(' ');
            const std::string_view directive = line.substr(0, space);
            const std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(line.substr(space));
            if (directive == ":panel") {
                finishPanel();
                outsideReported = false;
                panelLine = lineNo;
                // Set before the checks, so each `continue` below leaves the text of a faulty
                // panel going to `discarded` instead of being reported as outside a panel.
                panel = &discarded;
                discarded = Panel{};
                // ":panel 12  Time zones" splits into "12" and, after trimming, "Time zones".
                const std::size_t gap = rest.find(' ');
                const std::string_view digits = rest.substr(0, gap);
                const std::string_view title = gap == std::string_view::npos ? std::string_view() : trim(rest.substr(gap));
                std::uint32_t number = 0;
                if (digits.empty()) {
                    error(lineNo, "\":panel\" needs a panel number and a title");
                    continue;
                }
                if (!parseNumber(digits, kMaxPanelNumber, false, number)) {
                    error(lineNo, "bad panel number \"" + std::string(digits) + "\" (1 to 65535)");
                    continue;
                }
                if (auto seen = firstLine.find(number); seen != firstLine.end()) {
                    error(lineNo, "panel " + std::to_string(number) + " is defined twice (first on line " +
                                      std::to_string(seen->second) + ")");
                    continue;
                }
                // Recorded before the title is checked, so a panel without a title is not also
                // reported as missing, and a second use of its number is still found.
                firstLine[number] = lineNo;
                if (title.empty()) {
                    error(lineNo, "panel " + std::to_string(number) + " has no title");
                    continue;
                }
                result.library.panels.push_back(Panel{number, std::string(title), {}});
                // The push_back may have moved the earlier panels in memory, so the pointer is
                // taken afresh from the vector.
                panel = &result.library.panels.back();
            } else if (directive == ":heading") {
                if (rest.empty())
                    error(lineNo, "\":heading\" needs a text");
                else
                    startBlock(lineNo, Block::Kind::Heading, rest);
            } else {
                closeBlock();
                error(lineNo, "unknown directive \"" + std::string(directive) + "\"");
            }
            continue;
        }
        // The dash needs a space after it or must stand alone; "-5 minutes" is ordinary text.
        if (line == "-" || line.starts_with("- ")) {
            const std::string_view words = trim(line.substr(1));
            if (words.empty())
                error(lineNo, "an empty list item");
            else
                startBlock(lineNo, Block::Kind::Item, words);
            continue;
        }
        // Noted before trimming, because the indent decides below whether a line continues a list
        // item.
        const bool indented = line.starts_with(' ');
        std::string_view words = trim(line);
        // A leading backslash lets a text line begin with '#', ':' or '-': "\- x" becomes the
        // paragraph text "- x". Only one backslash is taken off.
        if (words.starts_with('\\'))
            words = trim(words.substr(1));
        if (words.empty())
            continue;
        // Any text line continues an open paragraph, but a list item goes on only with an indented
        // line. After "- one", the line "  more" makes the item "one more", while "more" in the
        // first column starts a paragraph.
        if (blockOpen && panel != nullptr && !panel->body.empty() &&
            (panel->body.back().kind == Block::Kind::Paragraph || indented))
            continueBlock(words);
        else
            startBlock(lineNo, Block::Kind::Paragraph, words);
    }
    // No further directive closes the last panel, so it is judged here.
    finishPanel();

    // Panels were appended in source order; the library keeps them by number.
    std::sort(result.library.panels.begin(), result.library.panels.end(),
              [](const Panel& a, const Panel& b) { return a.number < b.number; });
    // Said only when nothing else was reported, as another error may explain why no panel was
    // found.
    if (firstLine.empty() && result.errors.empty())
        error(0, "the source holds no panels");
    // Looks in firstLine rather than in the library, so a panel that was defined but faulty is not
    // called missing too.
    for (std::uint32_t number : required)
        if (firstLine.find(number) == firstLine.end())
            error(0, "panel " + std::to_string(number) + " is missing: the program asks for it");
    // In line order; the faults of no one line come last.
    auto order = [](const Diagnostic& d) { return d.line == 0 ? INT_MAX : d.line; };
    // Needed because "has no text" is found at the end of a panel but reported on its first line.
    // A stable sort keeps errors of the same line in the order they were found.
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [&](const Diagnostic& a, const Diagnostic& b) { return order(a) < order(b); });
    if (!result.errors.empty())
        result.library = Library{};
    return result;
}

// Lists the directories in order of preference, since findLibrary takes the first match: the
// current directory, the program's own and then those set at build time.
std::vector<std::string> librarySearchDirs()
{
    std::vector<std::string> dirs;
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // The error_code forms do not throw on a file system error; when the current directory cannot
    // be told, "." stands in for it.
    dirs.push_back(ec ? std::string(".") : cwd.string());
    // Linux links /proc/self/exe to the running program, so its directory is found however it was
    // started. On failure the entries based on it are left out.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        dirs.push_back(exe.parent_path().string());
#ifdef TICKWISE_HELP_RELATIVE_DIR
        // An installation moved as a whole keeps its layout.
        dirs.push_back((exe.parent_path() / TICKWISE_HELP_RELATIVE_DIR).lexically_normal().string());
#endif
    }
#ifdef TICKWISE_HELP_DIR
    dirs.push_back(TICKWISE_HELP_DIR);
#endif
    return dirs;
}

// Returns the path of the first regular file that matches, or an empty string when there is none.
// The name is tried as given and then in lower case, so "HELP.DAT" also finds "help.dat".
std::string findLibrary(const std::string& name, const std::vector<std::string>& dirs)
{
    if (name.empty())
        return {};
    auto lower = [](std::string s) {
        // Folds only A to Z, whatever the locale, and leaves UTF-8 bytes alone.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        return s;
    };
    auto isFile = [](const std::filesystem::path& p) {
        // A path that cannot be examined counts as no file, so the search goes on.
        std::error_code ec;
        return std::filesystem::is_regular_file(p, ec);
    };

    // A name with a slash is a path of its own, and `dirs` is not searched. Only its last part is
    // folded; the directories keep their case.
    if (name.find('/') != std::string::npos) {
        const std::filesystem::path given(name);
        const std::filesystem::path folded = given.parent_path() / lower(given.filename().string());
        for (const auto& p : {given, folded})
            if (isFile(p))
                return p.string();
        return {};
    }
    const std::string folded = lower(name);
    for (const std::string& dir : dirs) {
        // Both spellings are tried before moving on, so a lower-case match in an earlier directory
        // wins over an exact one in a later directory.
        for (const std::string* candidate : {&name, &folded}) {
            const std::filesystem::path p = std::filesystem::path(dir) / *candidate;
            if (isFile(p))
                return p.string();
        }
    }
    return {};
}

} // namespace platform::help
