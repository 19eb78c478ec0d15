// Every source file includes only headers of its own folder, of the pairs of
// folders of one layer that the table below names, or of the layers beneath
// it, and only gui/ includes Qt. The rule is read from the include
// lines of the tree, so a wrong include fails here even where it would link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The folders of the tool, bottom up; a folder may include every folder of a
// lower layer.
const std::vector<std::vector<std::string>> layers = {
    {"core", "files"},
    {"serial", "conf"},
    {"terminal", "atconf", "upgrade", "net", "update"},
    {"app"},
    {"gui"},
};

// Devices and the key-file store know no window: of core/ they see only the
// colours, and the catalogue's entries and Messages (plain data, which a
// window renders) for what a port's diagnosis says.
const std::map<std::string, std::set<std::string>> narrowed = {
    {"serial", {"core/colour.h", "core/text.h", "core/message.h"}},
    {"conf", {"core/colour.h"}},
};

// The folders of one layer are rooms of their own: one includes another
// only where the pair is named here, with the reason. None does today.
const std::map<std::pair<std::string, std::string>, std::string> same_layer_pairs = {};

int layer_of(const std::string& folder)
{
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (const std::string& f : layers[i])
            if (f == folder) return static_cast<int>(i);
    return -1;
}

// Why the include is not allowed, empty when it is.
std::string violation(const std::string& folder, const std::string& header)
{
    auto slash = header.find('/');
    if (slash == std::string::npos) return "";  // a header beside the file
    std::string target = header.substr(0, slash);
    if (target == "sim") return "the simulator shares no source with the tool";
    int from = layer_of(folder), to = layer_of(target);
    if (to < 0) return "";  // a system or library header
    if (to > from) return "includes a higher layer";
    if (target == folder) return "";
    if (to == from && !same_layer_pairs.count({folder, target})) return "includes another folder of its layer";
    auto n = narrowed.find(folder);
    if (n != narrowed.end() && target == "core" && !n->second.count(header)) return "knows no window";
    return "";
}

bool is_qt_header(const std::string& header)
{
    return header.rfind("Q", 0) == 0 || header.rfind("qt", 0) == 0 || header.rfind("Qt", 0) == 0;
}

struct Include {
    std::string file;
    std::string header;
    bool angled;
};

std::vector<Include> includes_of(const fs::path& file, const std::string& shown)
{
    static const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    std::ifstream in(file);
    std::string text;
    std::smatch m;
    while (std::getline(in, text))
        if (std::regex_search(text, m, line)) out.push_back({shown, m[2], m[1] == "<"});
    return out;
}

// Calls each(folder, include) for every include line of the tool's sources.
template <typename Each>
void for_each_include(const fs::path& root, Each each)
{
    for (const auto& layer : layers)
        for (const std::string& folder : layer) {
            if (!fs::exists(root / folder)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
                auto ext = entry.path().extension();
                if (ext != ".cpp" && ext != ".h") continue;
                std::string shown = fs::relative(entry.path(), root).string();
                for (const Include& inc : includes_of(entry.path(), shown)) each(folder, inc);
            }
        }
}

std::vector<std::string> problems_in_tree(const fs::path& root)
{
    std::vector<std::string> problems;
    for_each_include(root, [&](const std::string& folder, const Include& inc) {
        std::string why;
        if (inc.angled && is_qt_header(inc.header) && folder != "gui")
            why = "Qt outside gui/";
        else if (!inc.angled)
            why = violation(folder, inc.header);
        if (!why.empty()) problems.push_back(inc.file + ": " + inc.header + ": " + why);
    });
    return problems;
}

// The pairs of folders of one layer that some include of the tree joins.
std::set<std::pair<std::string, std::string>> same_layer_pairs_in_tree(const fs::path& root)
{
    std::set<std::pair<std::string, std::string>> pairs;
    for_each_include(root, [&](const std::string& folder, const Include& inc) {
        auto slash = inc.header.find('/');
        if (inc.angled || slash == std::string::npos) return;
        std::string target = inc.header.substr(0, slash);
        if (target != folder && layer_of(target) == layer_of(folder)) pairs.insert({folder, target});
    });
    return pairs;
}

TEST(Layers, TheRuleItself)
{
    struct Case {
        const char* folder;
        const char* header;
        bool allowed;
    };
    const Case cases[] = {
        {"core", "core/window_ops.h", true},          {"core", "serial/hex_text.h", false},
        {"serial", "core/colour.h", true},        {"serial", "core/window_ops.h", false},
        {"conf", "serial/hex_text.h", false},    {"serial", "terminal/monitor.h", false},
        {"net", "terminal/display.h", false},    {"atconf", "net/receiver.h", false},
        {"net", "serial/hex_view.h", true},      {"terminal", "terminal/display.h", true},
        {"terminal", "upgrade/upgrade.h", false}, {"terminal", "core/window_ops.h", true},
        {"upgrade", "app/dispatch.h", false},    {"app", "terminal/monitor.h", true},
        {"app", "gui/main_dialog.h", false},     {"gui", "app/dispatch.h", true},
        {"terminal", "sim/simulator.h", false},  {"net", "receiver.h", true},
        {"serial", "files/fd_io.h", true},       {"conf", "files/regular_file.h", true},
        {"update", "files/left_behind.h", true}, {"core", "files/fd_io.h", false},
        {"files", "core/colour.h", false},       {"files", "serial/port_lock.h", false},
        {"serial", "core/message.h", true},      {"serial", "core/headless_window.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(violation(c.folder, c.header).empty(), c.allowed) << c.folder << " -> " << c.header;
    EXPECT_TRUE(is_qt_header("QWidget"));
    EXPECT_TRUE(is_qt_header("QtCore/qglobal.h"));
    EXPECT_FALSE(is_qt_header("cstdio"));
}

TEST(Layers, EverySourceFileKeepsTheRule)
{
    std::vector<std::string> problems = problems_in_tree(QUELLPORT_SOURCE_DIR);
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
}

TEST(Layers, EveryAllowedPairOfOneLayerIsStillUsed)
{
    // A pair whose include has gone is a door left open for the next one.
    std::set<std::pair<std::string, std::string>> used = same_layer_pairs_in_tree(QUELLPORT_SOURCE_DIR);
    for (const auto& [pair, why] : same_layer_pairs)
        EXPECT_TRUE(used.count(pair)) << pair.first << " -> " << pair.second << " (" << why << ") is no longer used";
}
}  // namespace
