// What the operating system gives the game besides drawing and sound: the run
// window and its message pump, the cursor, message boxes, starting programs.
#pragma once
#include <functional>
#include <string>

class System {
public:
    virtual ~System() = default;
    // Creates the run window (hidden until ShowWindow). Throws SystemError.
    virtual void CreateRunWindow(const std::string& caption, int width, int height) = 0;
    virtual void ShowWindow() = 0;
    // The native window for the graphics backend (an SDL_Window* for the SDL system).
    virtual void* WindowHandle() = 0;
    // Dispatches every pending window event and returns. Returns false once the
    // user has asked to close the window.
    virtual bool PumpMessages() = 0;
    // As PumpMessages, but first waits up to `timeoutMs` for an event to come.
    virtual bool WaitMessages(int timeoutMs) {
        (void)timeoutMs;
        return PumpMessages();
    }
    // Whether the run window has the keyboard focus (after the last pump). A system
    // with no window of its own to lose always has it.
    virtual bool HasFocus() { return true; }
    virtual void ShowCursor(bool show) = 0;
    // Shows an error to the user (and always on stderr).
    virtual void MessageBox(const std::string& title, const std::string& text) = 0;
    // Starts a program without a shell and without waiting for it. Throws SystemError.
    virtual void StartProgram(const std::string& path, bool minimised) = 0;
};

class SystemError : public std::exception {
public:
    explicit SystemError(std::string m) : message_(std::move(m)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// False under TARNIX_NO_MESSAGEBOX=1: scripted runs and tests have nobody to click a
// box away, so messages go to stderr only.
bool MessageBoxesWanted();

// Starts `path` with no arguments through posix_spawn; throws SystemError on failure.
void SpawnProgram(const std::string& path);

// For tests and the scripted runner: no window, records what happened.
class HeadlessSystem : public System {
public:
    void CreateRunWindow(const std::string& caption, int, int) override { windowCaption = caption; }
    void ShowWindow() override { windowShown = true; }
    void* WindowHandle() override { return nullptr; }
    bool PumpMessages() override {
        ++pumps;
        if (onPump) onPump();
        return !closeRequested;
    }
    bool HasFocus() override { return focused; }
    void ShowCursor(bool show) override { cursorVisible = show; }
    void MessageBox(const std::string& title, const std::string& text) override;
    void StartProgram(const std::string& path, bool minimised) override;

    std::string windowCaption;
    bool windowShown = false, cursorVisible = true, closeRequested = false;
    int pumps = 0;
    bool focused = true;
    std::function<void()> onPump;   // tests change the window's state between pumps
    std::string lastMessage;
    std::string startedProgram;
    int programsStarted = 0;
    bool failStart = false;     // make StartProgram throw, as a missing launcher would
    bool reallyStart = false;   // actually spawn the program
};
