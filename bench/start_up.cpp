// Start-up: from the process's start to its window painted on the screen, Pexa's login window against
// the least a Qt Widgets program does to show Thai text (bench_minimal_window), started in turn in
// the same run on a display of their own (Xvfb). A window counts as painted at the first drawing into
// it the X server reports (DAMAGE), so what is timed is what a user sees. Each program's peak resident
// memory is read at that moment. One start of each comes first, not counted, so both read their files
// from the page cache. The login covers the whole screen, so each round also times the minimal window
// shown the same way (full screen, borderless): what a window of that size costs by itself.
//
//   bench_start_up                                 figures: medians of the rounds and their ratios
//   PEXA_START_UP_PROGRAM=/old/pexa bench_start_up   times another build of Pexa (an older one)
//
// The Windows build under Wine, the same way and in one run: PEXA_START_UP_LAUNCHER=wine starts each
// program through it, PEXA_START_UP_INSTALLED names the folder of an installed pexa.exe (with its
// DLLs and settings: used as it is) and PEXA_START_UP_MINIMAL the Windows build of the minimal window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The programs' own chatter would only slow them down through the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Peak resident memory of a running process, in MiB (VmHWM).
double peakMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A display of our own, watched for new top-level windows and for drawing into them.
class Display {
public:
    Display() {
        for (int n = 90; n < 200 && name_.empty(); ++n)
            if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) name_ = ":" + std::to_string(n);
        if (name_.empty()) return;
        xvfb_ = spawn({"/usr/bin/Xvfb", name_, "-screen", "0", "1366x768x24", "-nolisten", "tcp"}, environment());
        for (int i = 0; i < 200 && xvfb_ > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c_ = xcb_connect(name_.c_str(), nullptr);
            if (!xcb_connection_has_error(c_)) break;
            xcb_disconnect(c_);
            c_ = nullptr;
        }
        if (!c_) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
        if (!damage || !damage->present) return;
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        netWmName_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        xcb_flush(c_);
        ready_ = true;
    }
    ~Display() {
        if (c_) xcb_disconnect(c_);
        stop(xvfb_);
    }
    bool ready() const { return ready_; }

    // The environment of a program shown on this display (the real windowing system, not offscreen).
    std::vector<std::string> environment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v(*e);
            if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
            env.push_back(v);
        }
        if (!name_.empty()) env.push_back("DISPLAY=" + name_);
        return env;
    }

    struct Start {
        double ms = -1;
        double peakMiB = 0;
    };

    // Starts the program and waits for the first drawing into its window titled `title`.
    Start timeToPainted(const std::vector<std::string>& args, const std::string& title) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) free(e);
        Start result;
        const Clock::time_point start = Clock::now();
        const pid_t pid = spawn(args, environment());
        if (pid <= 0) return result;
        const Clock::time_point deadline = start + std::chrono::seconds(60);
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        while (result.ms < 0 && Clock::now() < deadline) {
            xcb_generic_event_t* e = xcb_poll_for_event(c_);
            if (!e) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) return result;
                poll(&fd, 1, 20);
                continue;
            }
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (created->parent == root_) {
                    xcb_damage_create(c_, xcb_generate_id(c_), created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(c_);
                }
            } else if (type == damageEvent_) {
                const Clock::time_point now = Clock::now();
                const auto* drawn = reinterpret_cast<xcb_damage_notify_event_t*>(e);
                if (windowTitle(drawn->drawable) == title) {
                    result.ms = std::chrono::duration<double, std::milli>(now - start).count();
                    result.peakMiB = peakMiB(pid);
                } else {
                    xcb_damage_subtract(c_, drawn->damage, XCB_NONE, XCB_NONE);
                    xcb_flush(c_);
                }
            }
            free(e);
        }
        stop(pid);
        return result;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        free(r);
        return a;
    }
    std::string windowTitle(xcb_window_t w) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, netWmName_, utf8_, 0, 1024), nullptr);
        std::string title;
        if (r) title.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        free(r);
        return title;
    }

    std::string name_;
    pid_t xvfb_ = -1;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t damageEvent_ = 0;
    xcb_atom_t netWmName_ = XCB_NONE, utf8_ = XCB_NONE;
    bool ready_ = false;
};

// Pexa as it is installed: the program in a folder of its own with a site's settings files beside it.
// The login is only shown, never used, so the database it names need not exist.
std::string installPexa(const fs::path& folder) {
    if (const char* installed = std::getenv("PEXA_START_UP_INSTALLED"); installed && *installed)
        return (fs::path(installed) / "pexa.exe").string();
    fs::create_directories(folder);
    const fs::path exe = folder / "pexa";
    const char* other = std::getenv("PEXA_START_UP_PROGRAM");
    fs::copy_file(other && *other ? other : PEXA_PROGRAM, exe, fs::copy_options::overwrite_existing);
    std::ofstream(folder / "Mysetting.ini") << "[connect]\nserver=127.0.0.1\nDB=hos\nUSER=root\nPASS=x\nPORT=3306\n";
    std::ofstream(folder / "pexa-site.ini") << "[health_centre]\nname=โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ\n";
    return exe.string();
}

void StartToWindowPainted(benchmark::State& state) {
    Display display;
    if (!display.ready()) {
        state.SkipWithError("no Xvfb display with the DAMAGE extension");
        return;
    }
    const fs::path folder = fs::temp_directory_path() / ("pexa-start-up-" + std::to_string(getpid()));
    // Each program through the launcher, when one is named (wine for the Windows build).
    const auto command = [](std::vector<std::string> args) {
        if (const char* launcher = std::getenv("PEXA_START_UP_LAUNCHER"); launcher && *launcher)
            args.insert(args.begin(), launcher);
        return args;
    };
    const char* otherMinimal = std::getenv("PEXA_START_UP_MINIMAL");
    const std::string minimalProgram = otherMinimal && *otherMinimal ? otherMinimal : MINIMAL_PROGRAM;
    const std::vector<std::string> pexa = command({installPexa(folder)});
    const std::vector<std::string> minimal = command({minimalProgram});
    const std::vector<std::string> fullScreen = command({minimalProgram, "--full-screen"});
    const std::string pexaTitle = "Login Pexa", minimalTitle = "Minimal Thai window";
    display.timeToPainted(pexa, pexaTitle);
    display.timeToPainted(minimal, minimalTitle);

    // Each round times the three programs in a turning order, so none always comes first or last.
    struct Program {
        const std::vector<std::string>* args;
        const std::string* title;
        std::vector<double> ms, peak;
    };
    Program programs[] = {{&pexa, &pexaTitle, {}, {}}, {&minimal, &minimalTitle, {}, {}}, {&fullScreen, &minimalTitle, {}, {}}};
    Program &p = programs[0], &m = programs[1], &f = programs[2];
    for (auto _ : state) {
        for (int64_t round = 0; round < state.range(0); ++round) {
            for (int i = 0; i < 3; ++i) {
                Program& which = programs[(round + i) % 3];
                const Display::Start s = display.timeToPainted(*which.args, *which.title);
                if (s.ms < 0) {
                    state.SkipWithError(&which == &p ? "Pexa showed no login window" : "the minimal window did not show");
                    fs::remove_all(folder);
                    return;
                }
                which.ms.push_back(s.ms);
                which.peak.push_back(s.peakMiB);
            }
        }
        state.SetIterationTime(median(p.ms) / 1000.0);
    }
    fs::remove_all(folder);
    state.counters["pexa_ms"] = median(p.ms);
    state.counters["minimal_ms"] = median(m.ms);
    state.counters["ratio"] = median(p.ms) / median(m.ms);
    state.counters["pexa_peak_MiB"] = median(p.peak);
    state.counters["minimal_peak_MiB"] = median(m.peak);
    // The login covers the screen: what a window of that size costs by itself.
    state.counters["full_screen_ms"] = median(f.ms);
    state.counters["ratio_full_screen"] = median(f.ms) / median(m.ms);
    state.counters["ratio_to_full_screen"] = median(p.ms) / median(f.ms);
    std::string each;
    for (size_t i = 0; i < p.ms.size(); ++i) {
        char pairText[64];
        std::snprintf(pairText, sizeof pairText, "%s%.0f/%.0f/%.0f", i ? " " : "", p.ms[i], m.ms[i], f.ms[i]);
        each += pairText;
    }
    state.SetLabel("rounds pexa/minimal/full-screen ms: " + each);
}
} // namespace

// Nine rounds, as the medians are read.
BENCHMARK(StartToWindowPainted)->ArgName("rounds")->Arg(9)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
