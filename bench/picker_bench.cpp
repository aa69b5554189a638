// The app picker's list of 500 installed apps, half with Chinese and half with English
// names. Goal: the list built (500 sort keys computed, then sorted) in under 10 ms.
//
//   BM_PickerSortKeys              keys with the per-character syllables already kept
//   BM_PickerSortKeysFirstTime     the syllables converted afresh by ICU every time
//   BM_BaselineSortPlainNames      baseline: sorting the 500 names themselves
//   BM_PickerServicesLookups       the home-screen services' part of the list: the
//                                  identifiers and 500 localized names, settled index
//   BM_PickerServicesFirstLookups  the same with the index built afresh each time
//   BM_ConverterFirstCreation      making ICU's Han-Latin converter the first time in the
//                                  process (QVPinyin::prepare() at start-up hides it)
//   BM_ConverterCreation           making another one (ICU keeps the compiled rules)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unicode/translit.h>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "ProductCommon/QVPinyin.h"
#include "Zenvarin/QVAppInfo.h"

namespace {

constexpr int kAppCount = 500;

// Common characters of app names, and English words.
const char* const kChinese[] = {
    "微", "信", "支", "付", "宝", "淘", "音", "乐", "视", "频", "地", "图", "相", "机", "日", "历", "天", "气",
    "新", "闻", "头", "条", "百", "度", "网", "易", "云", "京", "东", "美", "团", "饿", "了", "么", "滴",
    "出", "行", "高", "德", "铁", "路", "银", "行", "招", "商", "工", "建", "农", "邮", "政", "快", "递",
    "手", "游", "王", "者", "荣", "耀", "和", "平", "精", "英", "阅", "读", "书", "城", "小", "说", "绿",
    "洲", "知", "乎", "豆", "瓣", "哔", "哩", "抖", "直", "播", "秀", "场", "健", "康", "运", "动", "记",
    "账", "笔", "备", "忘", "录", "翻", "译", "词", "典", "学", "习", "强", "国", "钉", "企", "业", "办",
    "公", "文", "档", "表", "格", "邮", "箱", "浏", "览", "器", "安", "全", "卫", "士", "清", "理", "大",
    "师", "壁", "纸", "主", "题", "输", "入", "法", "计", "算", "时", "钟", "闹", "指", "南", "针", "女",
    "略", "吕", "旅", "游", "携", "程", "飞", "猪", "酒", "店", "民", "宿", "租", "房", "找", "工", "作"};
const char* const kEnglish[] = {
    "Photo", "Music", "Notes", "Mail", "Maps", "Clock", "Weather", "Stocks", "News", "Health", "Wallet",
    "Camera", "Books", "Podcasts", "Tips", "Files", "Shortcuts", "Translate", "Measure", "Compass", "Voice",
    "Memo", "Reminders", "Calendar", "Contacts", "Phone", "Messages", "Safari", "Store", "Fitness", "Home",
    "Find", "My", "Pro", "Lite", "Plus", "Studio", "Editor", "Scanner", "Tracker", "Planner", "Reader"};

std::vector<std::string> makeNames() {
    std::mt19937 random(42);
    auto pick = [&](auto& list) { return std::string(list[random() % std::size(list)]); };
    std::vector<std::string> names;
    for (int i = 0; i < kAppCount; ++i) {
        std::string name;
        if (i % 2 == 0) {
            int length = 2 + static_cast<int>(random() % 3);
            if (i % 10 == 0) name = "QQ";
            for (int c = 0; c < length; ++c) name += pick(kChinese);
            if (i % 14 == 0) name += "HD";
        } else {
            name = pick(kEnglish) + " " + pick(kEnglish);
            if (i % 9 == 1) name = std::to_string(i) + name;
        }
        names.push_back(std::move(name));
    }
    return names;
}

const std::vector<std::string>& names() {
    static const std::vector<std::string> list = makeNames();
    return list;
}

// Builds the list as the picker does: one QVAppInfo per app, keys computed, sorted.
void buildList(benchmark::State& state) {
    std::vector<std::shared_ptr<QVAppInfo>> apps;
    apps.reserve(kAppCount);
    for (int i = 0; i < kAppCount; ++i) apps.push_back(QVAppInfo::create("com.example.app" + std::to_string(i), names()[i]));
    for (const auto& app : apps) benchmark::DoNotOptimize(app->alphabetName());
    std::sort(apps.begin(), apps.end(), QVAppInfo::alphabeticallyBefore);
    benchmark::DoNotOptimize(apps.data());
    state.counters["apps"] = static_cast<double>(apps.size());
}

// Runs first: the process's first converter, as the app's first picker list meets it
// unless QVPinyin::prepare() ran earlier.
void BM_ConverterFirstCreation(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QVPinyin::prepare());
}
BENCHMARK(BM_ConverterFirstCreation)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PickerSortKeys(benchmark::State& state) {
    QVPinyin::prepare();
    for (const auto& name : names()) QVPinyin::sortKeyForName(name);
    for (auto _ : state) buildList(state);
}
BENCHMARK(BM_PickerSortKeys)->Unit(benchmark::kMillisecond);

void BM_PickerSortKeysFirstTime(benchmark::State& state) {
    QVPinyin::prepare();
    for (auto _ : state) {
        state.PauseTiming();
        QVPinyin::clearSyllableCache();
        state.ResumeTiming();
        buildList(state);
    }
}
BENCHMARK(BM_PickerSortKeysFirstTime)->Unit(benchmark::kMillisecond);

void BM_BaselineSortPlainNames(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> copy = names();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BaselineSortPlainNames)->Unit(benchmark::kMillisecond);

// Two identical device roots with 500 apps each.
class DeviceRoots {
public:
    static DeviceRoots& shared() {
        static DeviceRoots roots;
        return roots;
    }
    std::string first, second;

    ~DeviceRoots() {
        std::error_code ec;
        if (!base_.empty()) std::filesystem::remove_all(base_, ec);
    }

private:
    DeviceRoots() {
        char pattern[] = "/tmp/zv-picker-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        base_ = pattern;
        first = base_ + "/a";
        second = base_ + "/b";
        for (const auto& root : {first, second}) {
            for (int i = 0; i < kAppCount; ++i) {
                std::string app = root + "/Applications/App" + std::to_string(i) + ".app";
                Foundation::Files::createDirectories(app);
                Foundation::Dictionary info{{"CFBundleIdentifier", Foundation::Value("com.example.app" + std::to_string(i))},
                                            {"CFBundleDisplayName", Foundation::Value(names()[i])}};
                Foundation::PropertyList::writeFile(app + "/Info.plist", Foundation::Value(info));
            }
        }
        // Let the files settle, so that the index trusts them.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string base_;
};

void lookUpAll(benchmark::State& state) {
    auto ids = SpringBoardServices::SBSCopyApplicationDisplayIdentifiers(false, false);
    if (!ids || ids->size() != kAppCount) {
        state.SkipWithError("the device root has not the expected apps");
        return;
    }
    for (const auto& id : *ids) {
        benchmark::DoNotOptimize(SpringBoardServices::SBSCopyLocalizedApplicationNameForDisplayIdentifier(id));
    }
}

void BM_PickerServicesLookups(benchmark::State& state) {
    Foundation::Paths::setDeviceRoot(DeviceRoots::shared().first);
    lookUpAll(state);
    for (auto _ : state) lookUpAll(state);
}
BENCHMARK(BM_PickerServicesLookups)->Unit(benchmark::kMillisecond);

void BM_PickerServicesFirstLookups(benchmark::State& state) {
    bool flip = false;
    for (auto _ : state) {
        // Moving to the other root makes the index read every app again.
        Foundation::Paths::setDeviceRoot(flip ? DeviceRoots::shared().first : DeviceRoots::shared().second);
        flip = !flip;
        lookUpAll(state);
    }
}
BENCHMARK(BM_PickerServicesFirstLookups)->Unit(benchmark::kMillisecond);

void BM_ConverterCreation(benchmark::State& state) {
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> converter(
            icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        benchmark::DoNotOptimize(converter.get());
    }
}
BENCHMARK(BM_ConverterCreation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    Log::setMask(Log::Error);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
