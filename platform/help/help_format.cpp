// SPDX-License-Identifier: MIT
#include "help_format.h"

#include "help_text.h"

#include "platform/utf8.h"

#include <algorithm>
#include <fstream>
#include <optional>

namespace platform::help {
namespace {

// A library larger than this is not one of ours: the program's own holds a
// few kilobytes.
constexpr std::size_t kMaxLibraryBytes = 16u << 20;

// Converts help libraries to and from their line-based file text. formatLibrary and parseLibrary
// share these record keys and the Fnv1a checksum, so a change to either must suit both.
// readLibrary loads a file and passes its text to parseLibrary, which takes the records in one
// fixed order and gives up at the first fault. Library::find then relies on the ascending panel
// order that parsing enforces.
constexpr std::string_view kFormatKey = "format ";
constexpr std::string_view kPanelsKey = "panels ";
// The trailing space keeps this key from matching a "panels 3" line and leaves just the value
// after it.
constexpr std::string_view kPanelKey = "panel ";
constexpr std::string_view kTitleKey = "title ";
constexpr std::string_view kHeadingKey = "heading ";
constexpr std::string_view kParaKey = "para ";
constexpr std::string_view kItemKey = "item ";
constexpr std::string_view kEndKey = "end";
constexpr std::string_view kChecksumKey = "checksum ";

// Running 32-bit FNV-1a hash over lines. The newline is added here rather than taken from the
// file, so reader and writer hash the same bytes. The multiplication is meant to wrap.
class Fnv1a {
public:
    void addLine(std::string_view line)
    {
        for (unsigned char c : line)
            add(c);
        add('\n');
    }
    std::uint32_t value() const { return hash_; }

private:
    void add(unsigned char c)
    {
        hash_ ^= c;
        hash_ *= 16777619u;
    }
    std::uint32_t hash_ = 2166136261u;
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
    // On a mismatch `rest` keeps its old value, so use it only after a true result.
    if (!line.starts_with(key))
        return false;
    rest = line.substr(key.size());
    return true;
}

// Fills the digits from the right, four bits at a time, and keeps leading zeros: 0x1a2b gives
// "00001a2b". The checksum is compared as text, so the width must stay fixed.
std::string hex8(std::uint32_t value)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

} // namespace

const Panel* Library::find(std::uint32_t number) const
{
    // Binary search for the first panel not below `number`. With panels 16 and 20, looking for 18
    // lands on 20 and gives null. The pointer is into `panels` and lasts only until that vector
    // changes.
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
    return "is damaged";
}

ReadResult parseLibrary(std::string_view text)
{
    if (text.size() > kMaxLibraryBytes)
        return failure(ReadStatus::Damaged, 0, "larger than any help library");

    Lines lines(text);
    Fnv1a checksum;
    std::string_view line;
    bool ended = false;

    if (!lines.next(line, ended))
        return failure(ReadStatus::Truncated, 0, "the file is empty");
    if (line != kSignature) {
        // A file holding just "TickWise he" with no newline was cut off; the same text with a
        // newline is some other kind of file.
        if (!ended && kSignature.starts_with(line))
            return failure(ReadStatus::Truncated, 1, "the file ends inside the signature");
        return failure(ReadStatus::NotHelpLibrary, 1, "no help library signature");
    }

    // Every record ends with a newline, so a line without one was cut off.
    auto take = [&](std::string_view& out) -> std::optional<ReadResult> {
        if (!lines.next(out, ended))
            return failure(ReadStatus::Truncated, lines.number() + 1, "the file ends before its checksum");
        if (!ended)
            return failure(ReadStatus::Truncated, lines.number(), "the last line is cut short");
        if (!utf8::isValid(out) || hasControl(out, false))
            return failure(ReadStatus::Damaged, lines.number(), "not plain UTF-8 text");
        return std::nullopt;
    };
    checksum.addLine(line);
    if (!ended)
        return failure(ReadStatus::Truncated, 1, "the file ends after the signature");

    std::string_view rest;
    // `take` returns a result only on failure, which ends the parse; an empty optional means
    // `line` is ready to use.
    if (auto p = take(line))
        return *p;
    std::uint32_t version = 0;
    if (!field(line, kFormatKey, rest) || !parseNumber(rest, 999999999, true, version))
        return failure(ReadStatus::Damaged, lines.number(), "no format line");
    // Tested before any later record, so a file of another format is reported as unsupported and
    // not as damaged.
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
    // The limit on `count` above also bounds this reservation.
    library.panels.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Panel panel;
        if (auto p = take(line))
            return *p;
        // Meeting the checksum line here means the count was too high: "panels 3" with two panels
        // gets to it on the third turn.
        if (!field(line, kPanelKey, rest) || !parseNumber(rest, kMaxPanelNumber, false, panel.number))
            return failure(ReadStatus::Damaged, lines.number(),
                           line.starts_with(kChecksumKey) ? "fewer panels than counted" : "a panel was expected");
        // Equal numbers fail as well, which rules out duplicates.
        if (!library.panels.empty() && panel.number <= library.panels.back().number)
            return failure(ReadStatus::Damaged, lines.number(), "panels out of order");
        checksum.addLine(line);

        if (auto p = take(line))
            return *p;
        if (!field(line, kTitleKey, rest) || trim(rest).empty())
            return failure(ReadStatus::Damaged, lines.number(), "a panel without a title");
        panel.title = std::string(rest);
        checksum.addLine(line);

        for (;;) {
            if (auto p = take(line))
                return *p;
            // Added before the test below, because the "end" line counts towards the checksum too.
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
    // This line is not added to the checksum, since it carries the value.
    if (!field(line, kChecksumKey, rest))
        return failure(ReadStatus::Damaged, lines.number(),
                       line.starts_with(kPanelKey) ? "more panels than counted" : "no checksum");
    // Compared as text, so upper-case digits or a shorter number do not match.
    if (rest != hex8(checksum.value()))
        return failure(ReadStatus::Damaged, lines.number(), "the checksum does not match");
    if (!lines.atEnd())
        return failure(ReadStatus::Damaged, lines.number() + 1, "text after the checksum");

    ReadResult result;
    // The library is handed over only here, after all checks, so no failure can return part of it.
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
    // The last read usually comes up short and fails, yet gcount still tells how many bytes
    // arrived: 10000 bytes come as 8192 and then 1808.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Stops soon after the limit is passed; parseLibrary then refuses the text for its size.
        if (text.size() > kMaxLibraryBytes)
            break;
    }
    if (in.bad())
        return failure(ReadStatus::CannotOpen, 0, "cannot read " + path);
    return parseLibrary(text);
}

std::string formatLibrary(const Library& library)
{
    std::string out;
    Fnv1a checksum;
    // Hashes and writes the same line, so the two cannot drift apart.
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
    // Written without `put`, which would change the checksum being written.
    out += kChecksumKey;
    out += hex8(checksum.value());
    out += '\n';
    return out;
}

} // namespace platform::help
