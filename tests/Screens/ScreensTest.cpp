// Every screen of the settings app, on every system profile, as a user sees it: no
// text cut short or clipped, no box for a missing glyph, no label or button title
// lost in what lies behind it, no control off the screen or under a bar
// (ScreenInspector.h). Each screen is reached from a fresh start of the app on a
// device with the six sample apps, through taps and typing as a user would; a new
// screen joins the walk with one line in screenList().

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "App/AppTestSupport.h"
#include "Platform/SpringBoard/SBDeviceOptions.h"
#include "Platform/UIKit/Renderer.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Screens/ScreenInspector.h"

namespace screens {
namespace {

namespace fs = std::filesystem;
using Steps = std::vector<std::string>;

// ---- the profiles ----

struct Profile {
    const char* name;
    const char* ios;       // as `boot --ios` takes it
    const char* idiom;     // as `boot --idiom` takes it
    const char* language;  // the app's language override, or nullptr
    std::vector<std::string> only;  // the screens walked, when not all
};

const Profile kProfiles[] = {
    {"iOS6", "6", "phone", nullptr, {}},
    {"iOS7", "7", "phone", nullptr, {}},
    {"iOS8", "8", "phone", nullptr, {}},
    {"iPad", "8", "pad", nullptr, {}},
    // Under the Chinese override, the screens whose roads its texts allow.
    {"iOS8Chinese", "8", "phone", "zh-Hans", {"ProtectEmpty", "Picker", "PickerChosen"}},
};

// Text and background colours that the design states and that stand under 3:1:
// white titles on the theme colour's bars, and the side bar's selected row title in
// the theme colour on its grey selection.
struct ColourPair {
    std::uint32_t text, back;
};
const ColourPair kDesignColours[] = {
    {0xFFFFFFFF, 0xFF48ADEC},
    {0xFF48ADEC, 0xFFD9D9D9},
};

bool designColours(const Fault& fault) {
    auto close = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 6) return false;
        }
        return true;
    };
    return std::any_of(std::begin(kDesignColours), std::end(kDesignColours), [&](const ColourPair& pair) {
        return close(fault.textColour, pair.text) && close(fault.backColour, pair.back);
    });
}

// ---- the screens ----

// What the device holds before the app starts, beyond a fresh install.
enum class Given {
    Nothing,
    DoorOpen,  // the developer door was opened before
};

struct Screen {
    std::string name;
    Given given;
    Steps steps;  // device commands: tap TEXT, type TEXT, draw DOTS, back, tap-logo N, home, return
    bool midway = false;  // looked at while the last step's transition still runs
};

Steps operator+(Steps road, const Steps& more) {
    road.insert(road.end(), more.begin(), more.end());
    return road;
}

const std::vector<Screen>& screenList() {
    // The road to the first passcode, and on to the grid with two apps locked.
    const Steps firstPasscode = {"tap ADD", "tap WeChat", "tap QQ音乐", "tap Save"};
    const Steps locked = firstPasscode + Steps{"type 1234", "type 1234", "tap OK", "back"};
    const Steps verify = locked + Steps{"tap Settings", "tap Lock Type"};
    const Steps lockType = verify + Steps{"type 1234"};
    const Steps about = {"tap More", "tap About Zenvarin"};
    const Steps developer = about + Steps{"tap-logo 5"};
    static const std::vector<Screen> screens = {
        {"ProtectEmpty", Given::Nothing, {}},
        {"Picker", Given::Nothing, {"tap ADD"}},
        {"PickerChosen", Given::Nothing, {"tap ADD", "tap WeChat", "tap 支付宝"}},
        {"FirstPasscode", Given::Nothing, firstPasscode},
        {"FirstPasscodeAgain", Given::Nothing, firstPasscode + Steps{"type 1234"}},
        {"FirstPasscodeSliding", Given::Nothing, firstPasscode + Steps{"type 1234"}, true},
        {"LockEnabledAlert", Given::Nothing, firstPasscode + Steps{"type 1234", "type 1234"}},
        {"RecoveryEmail", Given::Nothing, firstPasscode + Steps{"type 1234", "type 1234", "tap OK"}},
        {"InvalidEmailAlert", Given::Nothing,
         firstPasscode + Steps{"type 1234", "type 1234", "tap OK", "type me", "tap Save"}},
        {"ProtectGrid", Given::Nothing, locked},
        {"ProtectedAppSheet", Given::Nothing, locked + Steps{"tap WeChat"}},
        {"SelfLock", Given::Nothing, locked + Steps{"home", "return"}},
        {"Settings", Given::Nothing, {"tap Settings"}},
        {"SettingsLocked", Given::Nothing, locked + Steps{"tap Settings"}},
        {"LockTypeVerify", Given::Nothing, verify},
        {"LockType", Given::Nothing, lockType},
        {"SetPattern", Given::Nothing, lockType + Steps{"tap Pattern"}},
        {"DelayLock", Given::Nothing, {"tap Settings", "tap Delay Lock"}},
        {"DelayLockOn", Given::Nothing, {"tap Settings", "tap Delay Lock", "tap Delay Lock"}},
        {"SafeWifi", Given::Nothing, {"tap Settings", "tap Safe Wi-Fi", "tap No Lock on Safe Wi-Fi"}},
        {"LockScreenPicture", Given::Nothing, {"tap Settings", "tap Lock Screen Picture", "tap Own Picture"}},
        {"More", Given::Nothing, {"tap More"}},
        {"About", Given::Nothing, about},
        {"DeveloperDoor", Given::Nothing, developer},
        {"Developer", Given::DoorOpen, developer},
        {"DeveloperConfigFiles", Given::DoorOpen, developer + Steps{"tap Config Files"}},
        {"DeveloperLanguage", Given::DoorOpen, developer + Steps{"tap Language"}},
        {"FeedbackMail", Given::Nothing, {"tap More", "tap Send Feedback"}},
        {"TellAFriend", Given::Nothing, {"tap More", "tap Tell a Friend"}},
        {"NewVersionCheck", Given::Nothing, {"tap More", "tap Check for a New Version"}},
        {"HomePage", Given::Nothing, about + Steps{"tap Home Page"}},
    };
    return screens;
}

// ---- faults known to be mended elsewhere ----

// Faults that today's navigation bar buttons, table layout and form sheets still show, each as
// (screen, profile, check). A fault listed here and no longer seen fails the test, so
// that the list shrinks with the code it waits for.
struct KnownFault {
    const char* screen;
    const char* profile;
    Check check;
};

const std::vector<KnownFault> kKnownFaults = {
};

// Texts that hold free text of any length, cut on one line as the system's mail
// composer cuts them: the feedback mail's subject, in its row and as the title.
struct FreeText {
    const char* screen;
    const char* startsWith;
};
const FreeText kFreeTexts[] = {
    {"FeedbackMail", "'[Zenvarin_"},
    {"FeedbackMail", "'Subject: [Zenvarin_"},
};

bool freeText(const std::string& screen, const Fault& fault) {
    return fault.check == Check::CutText &&
           std::any_of(std::begin(kFreeTexts), std::end(kFreeTexts), [&](const FreeText& free) {
               return screen == free.screen && fault.detail.starts_with(free.startsWith);
           });
}

// ---- the walk ----

struct Case {
    const Profile* profile;
    const Screen* screen;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.profile->name << " " << c.screen->name; }

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.profile->name) + "_" + info.param.screen->name;
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const auto& profile : kProfiles) {
        for (const auto& screen : screenList()) {
            if (profile.only.empty() ||
                std::find(profile.only.begin(), profile.only.end(), screen.name) != profile.only.end()) {
                cases.push_back({&profile, &screen});
            }
        }
    }
    return cases;
}

// The English texts of the app's string table in the app's present language, so that
// one road serves every language.
std::map<std::string, std::string> translations(const std::string& bundle, const char* language) {
    std::map<std::string, std::string> out;
    if (!language) return out;
    auto english = Foundation::PropertyList::readFile(bundle + "/en.lproj/Localizable.strings");
    auto other = Foundation::PropertyList::readFile(bundle + "/" + language + ".lproj/Localizable.strings");
    if (!english || !other || !english->dictionaryValue() || !other->dictionaryValue()) return out;
    for (const auto& [key, value] : *english->dictionaryValue()) {
        auto found = other->dictionaryValue()->find(key);
        if (value.stringValue() && found != other->dictionaryValue()->end() && found->second.stringValue()) {
            out.emplace(*value.stringValue(), *found->second.stringValue());
        }
    }
    return out;
}

class ScreensTest : public apptest::AppTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        const Profile& profile = *GetParam().profile;
        std::string error;
        auto options = SpringBoard::SBDeviceOptions::parse({"--ios", profile.ios, "--idiom", profile.idiom}, &error);
        ASSERT_TRUE(options) << error;
        Foundation::DeviceFacts facts = options->factsOver(Foundation::DeviceFacts{});
        // The app's language override puts its language first for the app's process.
        if (profile.language) facts.preferredLanguages = {profile.language};
        Foundation::Device::setCurrent(facts);
        installSampleApps();
        english = translations(bundlePath, profile.language);
        if (profile.language) english.insert(sampleNames.begin(), sampleNames.end());
        if (GetParam().screen->given == Given::DoorOpen) QVConfigHost::setDeveloperDoorOpened(true);
    }

    // The sample apps of a new device (`init`): four with English and Chinese names,
    // two with Chinese names only.
    void installSampleApps() {
        struct App {
            const char* folder;
            const char* identifier;
            const char* english;
            const char* chinese;
        };
        const App apps[] = {
            {"MobileSlideShow", "com.apple.mobileslideshow", "Photos", "照片"},
            {"MobileNotes", "com.apple.mobilenotes", "Notes", "备忘录"},
            {"Maps", "com.apple.Maps", "Maps", "地图"},
            {"WeChat", "com.tencent.xin", "WeChat", "微信"},
            {"QQMusic", "com.tencent.QQMusic", nullptr, "QQ音乐"},
            {"AlipayWallet", "com.alipay.iphoneclient", nullptr, "支付宝"},
        };
        for (const auto& app : apps) {
            if (app.english) sampleNames.emplace(app.english, app.chinese);
            const fs::path bundle = fs::path(Foundation::Paths::applicationsDirectory()) / (std::string(app.folder) + ".app");
            fs::create_directories(bundle / "zh-Hans.lproj");
            Foundation::Dictionary info{{"CFBundleIdentifier", Foundation::Value(app.identifier)},
                                        {"CFBundleDisplayName", Foundation::Value(app.english ? app.english : app.chinese)},
                                        {"CFBundleName", Foundation::Value(app.folder)},
                                        {"CFBundleExecutable", Foundation::Value(app.folder)}};
            ASSERT_TRUE(Foundation::PropertyList::writeFile((bundle / "Info.plist").string(), Foundation::Value(info)));
            ASSERT_TRUE(Foundation::PropertyList::writeFile(
                (bundle / "zh-Hans.lproj/InfoPlist.strings").string(),
                Foundation::Value(Foundation::Dictionary{{"CFBundleDisplayName", Foundation::Value(app.chinese)}})));
        }
    }

    static void pass(double seconds = 1) {
        Foundation::RunLoop::main().advanceBy(seconds);
        settle();
    }

    std::string inLanguage(const std::string& text) const {
        auto found = english.find(text);
        return found == english.end() ? text : found->second;
    }

    // One device command, as the driver's `boot` takes it.
    void run(const std::string& step, double after = 1) {
        const auto space = step.find(' ');
        const std::string verb = step.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
        UIKit::UIApplicationHostScreen::Outcome outcome;
        if (verb == "tap") {
            outcome = UIKit::UIApplicationHostScreen::tapText(inLanguage(rest));
        } else if (verb == "type") {
            outcome = UIKit::UIApplicationHostScreen::typeText(rest);
            outcome.ok = outcome.error.empty();
        } else if (verb == "draw") {
            outcome = UIKit::UIApplicationHostScreen::drawPattern(rest);
        } else if (verb == "back") {
            outcome = UIKit::UIApplicationHostScreen::back();
        } else if (verb == "tap-logo") {
            outcome = UIKit::UIApplicationHostScreen::tapLogo(std::atoi(rest.c_str()));
        } else if (verb == "home") {
            event(UIKit::UIApplicationSystemEvent::ResignActive);
            event(UIKit::UIApplicationSystemEvent::EnterBackground);
        } else if (verb == "return") {
            event(UIKit::UIApplicationSystemEvent::EnterForeground);
            event(UIKit::UIApplicationSystemEvent::BecomeActive);
        } else {
            outcome = {false, "no such step", ""};
        }
        ASSERT_TRUE(outcome.ok) << step << ": " << outcome.error;
        pass(after);
    }

    std::map<std::string, std::string> english;      // the English text of a step, in the app's language
    std::map<std::string, std::string> sampleNames;  // the sample apps' English names, in Chinese
};

TEST_P(ScreensTest, ShowsWholeTextsAndReachableControls) {
    const Case& c = GetParam();
    ASSERT_TRUE(launch());
    pass();
    for (std::size_t i = 0; i < c.screen->steps.size(); ++i) {
        const bool last = i + 1 == c.screen->steps.size();
        ASSERT_NO_FATAL_FAILURE(run(c.screen->steps[i], last && c.screen->midway ? 0.1 : 1));
    }
    if (!c.screen->midway) pass(2);

    if (const char* folder = std::getenv("ZV_SCREENS_DIR")) {
        fs::create_directories(folder);
        UIKit::Renderer::writeScreenPNG(std::string(folder) + "/" + c.profile->name + "_" + c.screen->name + ".png");
    }

    std::vector<Check> known;
    for (const auto& k : kKnownFaults) {
        if (c.screen->name == k.screen && c.profile->name == std::string(k.profile)) known.push_back(k.check);
    }
    std::vector<Check> seen;
    for (const Fault& fault : inspectScreen()) {
        if (fault.check == Check::LowContrast && designColours(fault)) continue;
        if (freeText(c.screen->name, fault)) continue;
        seen.push_back(fault.check);
        if (std::find(known.begin(), known.end(), fault.check) != known.end()) continue;
        ADD_FAILURE() << checkName(fault.check) << ": " << fault.detail;
    }
    for (Check check : known) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), check), seen.end())
            << "listed as a known fault but no longer seen: " << checkName(check) << "; take it off kKnownFaults";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreensTest, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
}  // namespace screens
