// SPDX-License-Identifier: MIT
// tickwise-hlpc: compiles the readable help source into the help library.
//
//   tickwise-hlpc [--require N,N,...] SOURCE OUTPUT
//
// Every fault of the source is printed as "SOURCE:LINE: error: ..." on
// standard error and the exit status is 1; OUTPUT is then left as it was.
// On success OUTPUT is replaced whole and the status is 0. Status 2 means
// the command line or a file could not be used.
#include "platform/help/help_compiler.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tickwise-hlpc [--require N,N,...] SOURCE OUTPUT\n");
    return 2;
}

bool parseRequired(const std::string& list, std::vector<std::uint32_t>& out)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        if (item.empty() || item.size() > 5 || item.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long value = std::stoul(item);
        if (value == 0 || value > platform::help::kMaxPanelNumber)
            return false;
        out.push_back(static_cast<std::uint32_t>(value));
        start = comma + 1;
    }
    return true;
}

// Writes beside the target and renames, so a failed write never leaves a
// half-written library behind.
bool writeWhole(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::uint32_t> required;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--require") == 0) {
            if (i + 1 >= argc || !parseRequired(argv[i + 1], required)) {
                std::fprintf(stderr, "tickwise-hlpc: --require takes panel numbers (1 to 65535) separated by commas\n");
                return 2;
            }
            ++i;
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.size() != 2)
        return usage();
    const std::string& sourcePath = files[0];
    const std::string& outputPath = files[1];

    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tickwise-hlpc: cannot open %s\n", sourcePath.c_str());
        return 2;
    }
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    const platform::help::CompileResult result = platform::help::compileSource(source, required);
    if (!result.errors.empty()) {
        for (const platform::help::Diagnostic& d : result.errors) {
            if (d.line > 0)
                std::fprintf(stderr, "%s:%d: error: %s\n", sourcePath.c_str(), d.line, d.message.c_str());
            else
                std::fprintf(stderr, "%s: error: %s\n", sourcePath.c_str(), d.message.c_str());
        }
        std::fprintf(stderr, "tickwise-hlpc: %zu error%s; %s not written\n", result.errors.size(),
                     result.errors.size() == 1 ? "" : "s", outputPath.c_str());
        return 1;
    }
    if (!writeWhole(outputPath, platform::help::formatLibrary(result.library))) {
        std::fprintf(stderr, "tickwise-hlpc: cannot write %s\n", outputPath.c_str());
        return 2;
    }
    return 0;
}
