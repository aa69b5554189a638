// Opening the app picker with 500 installed apps (half with Chinese names, each with an
// icon), 30 of them locked in the encrypted locked-apps file, on a temporary device
// root. "Open" is what the user waits for: the picker made, its list built on the
// global queue and handed to the main queue, the table's sections and index laid out
// with the rows on screen (their thumbnails drawn). Goals: the first open in a process
// within 100 ms, a repeated open well inside one 16 ms frame.
//
//   BM_FirstOpenFreshProcess/cold  a new process (this program run again) opens the picker
//                                  with nothing made beforehand: the pinyin converter,
//                                  the Info.plist reads and the locked-apps decrypt all
//                                  fall on the open
//   BM_FirstOpenFreshProcess/warm  the same once the app's start-up warm-up
//                                  (QVAppHost::prepareForPicker) has finished and a
//                                  first screen has measured text and decoded an icon,
//                                  as the app has by the time the user can tap ADD
//   BM_FloorFreshProcessReads      floor: a new process reading the 500 Info.plist files
//   BM_RepeatedOpen                the picker opened again in the same process
//   BM_FloorRead500Files           floor: reading the 500 Info.plist files in this process
//
// Each fresh-process figure is the time the child measured around the open (its own
// start-up is not counted).

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UILabel.h"
#include "ProductCommon/QVLockedAppsFile.h"
#include "Zenvarin/QVAddAppViewController.h"
#include "Zenvarin/QVAppHost.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAppCount = 500;
constexpr int kLockedCount = 30;
constexpr const char* kChildFlag = "--child";

const char* const kChinese[] = {
    "微", "信", "支", "付", "宝", "淘", "音", "乐", "视", "频", "地", "图", "相", "机", "日", "历", "天", "气",
    "新", "闻", "头", "条", "百", "度", "网", "易", "云", "京", "东", "美", "团", "饿", "了", "么", "滴",
    "出", "行", "高", "德", "铁", "路", "银", "招", "商", "工", "建", "农", "邮", "政", "快", "递", "手",
    "游", "王", "者", "荣", "耀", "和", "平", "精", "英", "阅", "读", "书", "城", "小", "说", "绿", "洲",
    "知", "乎", "豆", "瓣", "哔", "哩", "抖", "直", "播", "秀", "场", "健", "康", "运", "动", "记", "账",
    "笔", "备", "忘", "录", "翻", "译", "词", "典", "学", "习", "强", "国", "钉", "企", "业", "办", "公",
    "文", "档", "表", "格", "箱", "浏", "览", "器", "安", "全", "卫", "士", "清", "理", "大", "师", "壁",
    "纸", "主", "题", "输", "入", "法", "计", "算", "时", "钟", "闹", "指", "南", "针", "女", "略", "吕",
    "旅", "携", "程", "飞", "猪", "酒", "店", "民", "宿", "租", "房", "找", "作"};
const char* const kEnglish[] = {
    "Photo", "Music", "Notes", "Mail", "Maps", "Clock", "Weather", "Stocks", "News", "Health", "Wallet",
    "Camera", "Books", "Podcasts", "Tips", "Files", "Shortcuts", "Translate", "Measure", "Compass", "Voice",
    "Memo", "Reminders", "Calendar", "Contacts", "Phone", "Messages", "Safari", "Store", "Fitness", "Home",
    "Find", "My", "Pro", "Lite", "Plus", "Studio", "Editor", "Scanner", "Tracker", "Planner", "Reader"};

std::string appName(int i, std::mt19937& random) {
    auto pick = [&](auto& list) { return std::string(list[random() % std::size(list)]); };
    std::string name;
    if (i % 2 == 0) {
        const int length = 2 + static_cast<int>(random() % 3);
        for (int c = 0; c < length; ++c) name += pick(kChinese);
    } else {
        name = pick(kEnglish) + " " + pick(kEnglish);
        if (i % 9 == 1) name = std::to_string(i) + name;
    }
    return name;
}

std::string identifierOf(int i) { return "com.example.app" + std::to_string(i); }

std::string infoPlistOf(const std::string& root, int i) {
    return root + "/Applications/App" + std::to_string(i) + ".app/Info.plist";
}

// Points this process at the device root, with the settings app as the main bundle.
void useDeviceRoot(const std::string& root) {
    Foundation::Paths::setDeviceRoot(root);
    Foundation::Bundle::setMainBundle(Foundation::Bundle::bundleWithPath(Foundation::Paths::settingsAppBundlePath()));
}

// The device root, made once by the parent process.
class DeviceRoot {
public:
    static DeviceRoot& shared() {
        static DeviceRoot root;
        return root;
    }
    std::string path;
    bool ready = false;

    ~DeviceRoot() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }

private:
    DeviceRoot() {
        char pattern[] = "/tmp/zv-picker-open-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        path = pattern;
        Foundation::Paths::setDeviceRoot(path);
        std::error_code ec;
        fs::create_directories(Foundation::Paths::settingsAppBundlePath(), ec);
        fs::copy(ZV_RESOURCES_DIR, Foundation::Paths::settingsAppBundlePath(), fs::copy_options::recursive, ec);
        if (ec) return;
        fs::create_directories(Foundation::Paths::preferencesDirectory(), ec);
        auto icon = CoreGraphics::Image::create(120, 120, 2.0);
        if (!icon) return;
        auto iconBytes = icon->pngData();
        if (!iconBytes) return;
        std::mt19937 random(42);
        for (int i = 0; i < kAppCount; ++i) {
            const std::string info = infoPlistOf(path, i);
            Foundation::Files::createDirectories(Foundation::Files::deletingLastPathComponent(info));
            Foundation::Dictionary plist{{"CFBundleIdentifier", Foundation::Value(identifierOf(i))},
                                         {"CFBundleDisplayName", Foundation::Value(appName(i, random))},
                                         {"CFBundleVersion", Foundation::Value("1")}};
            if (!Foundation::PropertyList::writeFile(info, Foundation::Value(plist))) return;
            if (!Foundation::Files::writeAtomically(Foundation::Files::deletingLastPathComponent(info) + "/Icon.png",
                                                    *iconBytes, 0644)) {
                return;
            }
        }
        useDeviceRoot(path);
        auto password = QVLockedAppsFile::lockedAppsPassword();
        if (!password) return;
        std::vector<std::string> locked;
        for (int i = 0; i < kLockedCount; ++i) locked.push_back(identifierOf(i * 7));
        ready = QVLockedAppsFile::saveLockedAppsArrayToFile(locked, *password);
    }
};

// Opens a picker as the app does and waits until its table is laid out; false when the
// list did not arrive.
bool openPicker() {
    auto picker = std::make_shared<QVAddAppViewController>();
    auto table = picker->tableView();   // loads the view: viewDidLoad starts the list
    Foundation::DispatchQueue::waitForGlobalQueues();   // built and handed to the main queue
    table->layoutIfNeeded();
    return picker->nonLockedAppInfos().size() == kAppCount - kLockedCount && !table->sectionIndexTitles().empty() &&
           !table->visibleCells().empty();
}

bool readAllInfoPlists(const std::string& root) {
    for (int i = 0; i < kAppCount; ++i) {
        if (!Foundation::Files::readFile(infoPlistOf(root, i))) return false;
    }
    return true;
}

// ---- the child process ----

int runChild(const std::string& mode, const std::string& root) {
    Log::setMask(Log::Error);
    useDeviceRoot(root);
    if (mode == "warm") {
        QVAppHost::prepareForPicker();
        // The app's first screen, drawn before the user can tap ADD: text measured (the
        // fonts loaded) and an icon decoded.
        auto label = std::make_shared<UIKit::UILabel>();
        label->setText("Protect");
        label->sizeToFit();
        auto icon = Foundation::Files::readFile(Foundation::Files::deletingLastPathComponent(infoPlistOf(root, 0)) +
                                                "/Icon.png");
        if (icon) CoreGraphics::Image::fromPNGData(*icon);
        Foundation::DispatchQueue::waitForGlobalQueues();
    }
    const auto start = std::chrono::steady_clock::now();
    const bool done = mode == "floor" ? readAllInfoPlists(root) : openPicker();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!done) return 1;
    std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}

// Runs this program as a child in `mode`; the seconds it measured, or nothing.
std::optional<double> childSeconds(const char* mode) {
    const std::string root = DeviceRoot::shared().path;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execl("/proc/self/exe", "picker_open_bench", kChildFlag, mode, root.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) return std::nullopt;
    return std::stod(out) / 1e9;
}

void runFreshProcess(benchmark::State& state, const char* mode) {
    if (!DeviceRoot::shared().ready) {
        state.SkipWithError("the device root could not be made");
        return;
    }
    for (auto _ : state) {
        auto seconds = childSeconds(mode);
        if (!seconds) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

void BM_FirstOpenFreshProcess_cold(benchmark::State& state) { runFreshProcess(state, "cold"); }
BENCHMARK(BM_FirstOpenFreshProcess_cold)->Name("BM_FirstOpenFreshProcess/cold")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstOpenFreshProcess_warm(benchmark::State& state) { runFreshProcess(state, "warm"); }
BENCHMARK(BM_FirstOpenFreshProcess_warm)->Name("BM_FirstOpenFreshProcess/warm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FloorFreshProcessReads(benchmark::State& state) { runFreshProcess(state, "floor"); }
BENCHMARK(BM_FloorFreshProcessReads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RepeatedOpen(benchmark::State& state) {
    if (!DeviceRoot::shared().ready || !openPicker()) {
        state.SkipWithError("the picker could not be opened");
        return;
    }
    for (auto _ : state) {
        if (!openPicker()) {
            state.SkipWithError("the picker's list did not arrive");
            return;
        }
    }
}
BENCHMARK(BM_RepeatedOpen)->Unit(benchmark::kMillisecond);

void BM_FloorRead500Files(benchmark::State& state) {
    if (!DeviceRoot::shared().ready) {
        state.SkipWithError("the device root could not be made");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(readAllInfoPlists(DeviceRoot::shared().path));
}
BENCHMARK(BM_FloorRead500Files)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kChildFlag) return runChild(argv[2], argv[3]);
    Log::setMask(Log::Error);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
