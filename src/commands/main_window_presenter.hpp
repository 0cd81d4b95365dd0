#pragma once

namespace tavra::commands {

// Brings the main window forward: un-minimises, shows and focuses it, each step's failure ignored;
// nothing when there is no main window. The window shell implements it on its own thread.
class MainWindowPresenter {
public:
    MainWindowPresenter() = default;
    MainWindowPresenter(const MainWindowPresenter&) = delete;
    MainWindowPresenter& operator=(const MainWindowPresenter&) = delete;
    virtual ~MainWindowPresenter() = default;

    virtual void show_main_window() noexcept = 0;
};

}  // namespace tavra::commands
