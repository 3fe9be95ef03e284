// kempt grow and kempt panel with --window on a private X server (Xvfb), driven with xdotool as a
// user would: what was done by hand is recorded and replays headless to the same files, and the
// window shows exactly the picture the headless service draws. Skipped when Xvfb or xdotool is
// missing.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "run_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string modelerTitle = "kempt fiber modeler 0.1";

std::string bytesOf(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Pixels as RGB rows, top first.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

int maskShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// What a window shows, read back from the X server.
Picture windowPicture(const std::string &display, const std::string &window)
{
    Picture picture;
    Display *connection = XOpenDisplay(display.c_str());
    if (!connection)
        return picture;
    ::Window id = std::stoul(window);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection, id, &attributes)) {
        XImage *image = XGetImage(connection, id, 0, 0, unsigned(attributes.width),
                                  unsigned(attributes.height), AllPlanes, ZPixmap);
        if (image) {
            picture.width = attributes.width;
            picture.height = attributes.height;
            const int shifts[] = {maskShift(image->red_mask), maskShift(image->green_mask),
                                  maskShift(image->blue_mask)};
            const unsigned long masks[] = {image->red_mask, image->green_mask, image->blue_mask};
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    unsigned long pixel = XGetPixel(image, x, y);
                    for (int c = 0; c < 3; ++c)
                        picture.rgb.push_back(
                            static_cast<unsigned char>((pixel & masks[c]) >> shifts[c]));
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(connection);
    return picture;
}

Picture pngPicture(const std::string &path)
{
    Picture picture;
    int channels = 0;
    unsigned char *data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (data) {
        picture.rgb.assign(data, data + size_t(picture.width) * size_t(picture.height) * 3);
        stbi_image_free(data);
    }
    return picture;
}

// The number of pixels that differ, or -1 when the sizes do.
long differingPixels(const Picture &a, const Picture &b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return -1;
    long count = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        count +=
            a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    return count;
}

bool onPath(const std::string &program)
{
    return runCommand("command -v " + program + " >/dev/null").status == 0;
}

// A child process started with a command line through the shell, ended by its id.
class Child {
public:
    Child() = default;
    explicit Child(const std::string &command)
    {
        const char *argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ) !=
            0)
            pid_ = -1;
    }
    ~Child() { stop(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return pid_ > 0; }
    // The exit status once the child ends within the time, else -1.
    int wait(std::chrono::milliseconds limit)
    {
        auto until = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int raw = 0;
            pid_t done = waitpid(pid_, &raw, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
            if (std::chrono::steady_clock::now() > until)
                return -1;
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A private X server on a free display number, and a scratch folder to run kempt in.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *program : {"Xvfb", "xdotool"})
            if (!onPath(program))
                GTEST_SKIP() << program << " is not installed (Debian xvfb and xdotool); "
                             << "the window tests need it";
        char name[] = "/tmp/kempt-window-test-XXXXXX";
        folder_ = mkdtemp(name);
        // Display numbers from a range of our own, past any lock file or socket in use.
        for (int n = 70 + getpid() % 100; n < 470 && display_.empty(); ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(lock) || fs::exists(socket))
                continue;
            std::string candidate = ":" + std::to_string(n);
            server_ = std::make_unique<Child>("exec Xvfb " + candidate +
                                              " -screen 0 1024x768x24 -nolisten tcp "
                                              ">/dev/null 2>&1");
            for (int i = 0; i < 100; ++i) {
                if (x("xdotool getdisplaygeometry >/dev/null 2>&1", candidate).status == 0) {
                    display_ = candidate;
                    break;
                }
                if (server_->wait(50ms) != -1)
                    break; // it could not take that number: try the next
            }
            if (display_.empty())
                server_.reset();
        }
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }

    void TearDown() override
    {
        app_.reset();
        server_.reset();
        std::error_code error;
        if (!folder_.empty())
            fs::remove_all(folder_, error);
    }

    std::string file(const std::string &name) const { return (folder_ / name).string(); }

    // A shell command in the scratch folder on the private display.
    CommandResult x(const std::string &command, const std::string &display = {}) const
    {
        return runCommand("cd '" + folder_.string() +
                          "' && DISPLAY=" + (display.empty() ? display_ : display) + " " + command);
    }

    // Starts kempt with the arguments on the display, its messages into kempt.log.
    void startKempt(const std::string &arguments)
    {
        app_ = std::make_unique<Child>("cd '" + folder_.string() + "' && DISPLAY=" + display_ +
                                       " exec " + kemptBinary() + " " + arguments +
                                       " >kempt.log 2>&1");
        ASSERT_TRUE(app_->started());
    }

    // The id of the shown window with that title, once it is there.
    std::string waitForWindow(const std::string &title)
    {
        CommandResult found =
            x("timeout 20 xdotool search --sync --onlyvisible --name '^" + title + "$' | head -1");
        std::string id = found.out.substr(0, found.out.find('\n'));
        EXPECT_FALSE(id.empty()) << "no window \"" << title
                                 << "\"; kempt said: " << bytesOf(file("kempt.log"));
        return id;
    }

    // xdotool actions (window coordinates), then a pause: events reach the window in order
    // anyway, but a field's editor must be open before keys are typed into it.
    void act(const std::string &actions, std::chrono::milliseconds pause = 50ms)
    {
        ASSERT_EQ(x("xdotool " + actions).status, 0) << actions;
        std::this_thread::sleep_for(pause);
    }

    // A press at one point, moves through the others one by one, a release at the last.
    std::string dragThrough(const std::string &window,
                            const std::vector<std::pair<int, int>> &points,
                            const std::string &button = "1") const
    {
        std::string actions = "mousemove --window " + window + " " +
                              std::to_string(points[0].first) + " " +
                              std::to_string(points[0].second) + " mousedown " + button;
        for (size_t i = 1; i < points.size(); ++i)
            actions += " mousemove --window " + window + " " + std::to_string(points[i].first) +
                       " " + std::to_string(points[i].second) + " sleep 0.02";
        return actions + " mouseup " + button;
    }

    int waitForExit() { return app_->wait(30s); }

    fs::path folder_;
    std::string display_;
    std::unique_ptr<Child> server_;
    std::unique_ptr<Child> app_;
};

// Points of the Modeler panel over the built-in sample head (window coordinates): the main
// view's top-left corner is at (5, 32) and the "guide" box at (163, 432).
TEST_F(WindowTest, GroomingByHandIsRecordedAndReplaysHeadlessToTheSameFile)
{
    writeText(file("start.txt"), "# a start\nset \"segment qty\" 4\n");
    startKempt("grow --script start.txt --window --record groom.txt -o window.lwo");
    std::string window = waitForWindow(modelerTitle);
    ASSERT_FALSE(window.empty());

    // Turn the view, type a fiber count, tick "guide", pick the polygon under (185, 150), drag
    // the guide's second point with the control key, then OK.
    act(dragThrough(window, {{180, 200}, {190, 204}, {203, 209}, {215, 214}, {230, 218}}));
    act("mousemove --window " + window + " 470 41 click 1", 400ms);
    act("type 300");
    act("key Return");
    act("mousemove --window " + window + " 163 432 click 1");
    act("mousemove --window " + window + " 185 150 click 1");
    act("keydown ctrl " + dragThrough(window, {{176, 112}, {190, 110}, {210, 106}, {240, 100}}) +
        " keyup ctrl");
    act("mousemove --window " + window + " 528 474 click 1");
    ASSERT_EQ(waitForExit(), 0) << bytesOf(file("kempt.log"));

    const std::string record = bytesOf(file("groom.txt"));
    // The start script first, then every hand action as the line that replays it.
    EXPECT_EQ(record.find("set \"segment qty\" 4\n"), record.find('\n') + 1) << record;
    EXPECT_TRUE(std::regex_search(record, std::regex("\ndrag OpenGLControl#1( -?\\d+){4,} 1\n")))
        << record;
    EXPECT_NE(record.find("\nset \"fiber qty\" 300\nset guide on\nclick OpenGLControl#1 180 118\n"),
              std::string::npos)
        << record;
    EXPECT_TRUE(
        std::regex_search(record, std::regex("\ndrag OpenGLControl#1( -?\\d+){4,} 1 ctrl\n")))
        << record;

    CommandResult replay = runCommand("cd '" + folder_.string() + "' && " + kemptBinary() +
                                      " grow --script groom.txt -o headless.lwo");
    ASSERT_EQ(replay.status, 0) << replay.err;
    const std::string byHand = bytesOf(file("window.lwo"));
    EXPECT_GT(byHand.size(), 10000u);
    EXPECT_TRUE(byHand == bytesOf(file("headless.lwo")))
        << "the window's output differs from the headless replay of its record";
}

TEST_F(WindowTest, TheWindowShowsTheHeadlessPanelPicture)
{
    // A start script leaves the panel on another tab, with the view turned and a guide picked.
    const std::string start = "set \"fiber qty\" 300\n"
                              "tab random\n"
                              "set \"jitter x%\" 40\n"
                              "drag OpenGLControl#1 180 180 230 200 5\n"
                              "press guide\n"
                              "click OpenGLControl#1 180 120\n";
    writeText(file("start.txt"), start);
    writeText(file("snapshot.txt"), start + "snapshot panel headless.png\n");
    CommandResult headless = runCommand("cd '" + folder_.string() + "' && " + kemptBinary() +
                                        " grow --script snapshot.txt --cancel -o unused.lwo");
    ASSERT_EQ(headless.status, 0) << headless.err;

    startKempt("grow --script start.txt --window -o window.lwo");
    std::string window = waitForWindow(modelerTitle);
    ASSERT_FALSE(window.empty());
    const Picture expected = pngPicture(file("headless.png"));
    ASSERT_GT(expected.width, 0);
    long differing = -1;
    for (int attempt = 0; attempt < 10 && differing != 0; ++attempt) {
        std::this_thread::sleep_for(100ms);
        differing = differingPixels(windowPicture(display_, window), expected);
    }
    EXPECT_EQ(differing, 0) << "pixels differ between the window and the headless snapshot "
                            << "(-1: the sizes differ)";

    // Cancel closes it; nothing is written.
    act("mousemove --window " + window + " 595 474 click 1");
    EXPECT_EQ(waitForExit(), 0) << bytesOf(file("kempt.log"));
    EXPECT_FALSE(fs::exists(file("window.lwo")));
    EXPECT_NE(bytesOf(file("kempt.log")).find("the panel was cancelled"), std::string::npos);
}

TEST_F(WindowTest, LayoutPanelWithANestedPanelReplaysToTheSameScene)
{
    for (const char *name : {"swinging-hair.toml", "head.lwo", "hair.lwo"}) {
        fs::copy_file(fs::path(KEMPT_SOURCE_DIR) / "docs/examples" / name, file(name));
        fs::copy_file(fs::path(KEMPT_SOURCE_DIR) / "docs/examples" / name,
                      file(std::string("replay-") + name));
    }
    startKempt("panel ZANTO_Anchor swinging-hair.toml --object hair --window --record anchor.txt");
    std::string window = waitForWindow("Anchor  \\(kempt fiber dynamics\\)");
    ASSERT_FALSE(window.empty());
    // The damping slider's knob dragged right, the "coordinate type" popup's next item, the
    // About panel opened and closed with its OK, then OK.
    act(dragThrough(window, {{200, 42}, {215, 42}, {240, 42}}));
    act("mousemove --window " + window + " 140 110 click 1");
    act("key Down Return");
    act("mousemove --window " + window + " 320 110 click 1");
    std::string about = waitForWindow("About Anchor");
    ASSERT_FALSE(about.empty());
    act("mousemove --window " + about + " 276 144 click 1");
    act("mousemove --window " + window + " 258 157 click 1");
    ASSERT_EQ(waitForExit(), 0) << bytesOf(file("kempt.log"));

    const std::string record = bytesOf(file("anchor.txt"));
    EXPECT_TRUE(std::regex_search(record, std::regex("\nset damping \\d+\n"))) << record;
    EXPECT_NE(record.find("\nset \"coordinate type\" "), std::string::npos) << record;
    EXPECT_NE(record.find("\npress about\npanel \"About Anchor\"\n  ok\nend\n"), std::string::npos)
        << record;

    CommandResult replay = runCommand("cd '" + folder_.string() + "' && " + kemptBinary() +
                                      " panel ZANTO_Anchor replay-swinging-hair.toml --object hair "
                                      "--script anchor.txt");
    ASSERT_EQ(replay.status, 0) << replay.err;
    const std::string byHand = bytesOf(file("swinging-hair.toml"));
    EXPECT_NE(byHand, bytesOf((fs::path(KEMPT_SOURCE_DIR) / "docs/examples/swinging-hair.toml")));
    EXPECT_EQ(byHand, bytesOf(file("replay-swinging-hair.toml")));
}

// Without a display --window changes nothing; options that cannot go together are refused.
TEST(WindowOptions, HeadlessFallbackAndRefusedCombinations)
{
    char name[] = "/tmp/kempt-window-options-XXXXXX";
    const std::string folder = mkdtemp(name);
    auto run = [&](const std::string &arguments) {
        return runCommand("cd '" + folder + "' && env -u DISPLAY " + kemptBinary() + " " +
                          arguments);
    };
    CommandResult plain = run("grow -o plain.lwo");
    CommandResult windowed = run("grow --window -o windowed.lwo");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(windowed.status, 0) << windowed.err;
    EXPECT_NE(windowed.err.find("--window: DISPLAY is not set; the panels run headless"),
              std::string::npos)
        << windowed.err;
    EXPECT_EQ(bytesOf(folder + "/plain.lwo"), bytesOf(folder + "/windowed.lwo"));
    // The recording of a headless run is a file it wrote, and the line of what it wrote says so.
    CommandResult recorded = run("grow --window --record kept.txt -o recorded.lwo");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_NE(recorded.err.find("polygons), and the recording kept.txt\n"), std::string::npos)
        << recorded.err;
    EXPECT_TRUE(fs::exists(folder + "/kept.txt"));

    struct Refused {
        const char *arguments;
        const char *message;
    };
    for (const Refused &refused : {
             Refused{"grow --record r.txt", "--record writes what is done in the windows"},
             Refused{"grow --window --cancel", "--cancel closes the panel before"},
             Refused{"panel ZANTO_Anchor x.toml --record r.txt", "needs --window"},
             // The recording, written last, would replace the mesh or the scene just saved.
             Refused{"grow --window --record ./r.lwo -o r.lwo",
                     "-o and --record name the same file, ./r.lwo"},
             Refused{"panel ZANTO_Anchor x.toml --window --record ./x.toml",
                     "SCENE and --record name the same file, ./x.toml"},
         }) {
        CommandResult result = run(refused.arguments);
        EXPECT_EQ(result.status, 2) << refused.arguments;
        EXPECT_NE(result.err.find(refused.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(folder + "/r.txt"));
    }
    std::error_code error;
    fs::remove_all(folder, error);
}

} // namespace
