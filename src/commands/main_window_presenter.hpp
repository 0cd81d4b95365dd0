#pragma once

namespace tavra::commands {

// Brings the main window forward: un-minimises, shows and focuses it, each step's failure ignored;
// nothing when there is no main window. The window shell implements it on its own thread; the call
// returns once the window is in front, or the window manager has declined to put it there, so that
// what the caller shows next comes after it.
class MainWindowPresenter {
public:
    MainWindowPresenter() = default;
    MainWindowPresenter(const MainWindowPresenter&) = delete;
    MainWindowPresenter& operator=(const MainWindowPresenter&) = delete;
    virtual ~MainWindowPresenter() = default;

    virtual void show_main_window() noexcept = 0;
};

}  // namespace tavra::commands
