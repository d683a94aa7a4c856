// The start-up windows behind DnSplashRun: each one's update takes the file-content
// status, pumps the window once and answers 0 once it is finished or closed.
#pragma once
#include <string>

#include "client/splash/dnsplash.h"
#include "client/startup/dndlg.h"

const DnSplashOps& DnSplashOpsGet();
std::string DnNarrow(const std::u16string& text);

class CStartupWindow : public DnDlg {
public:
    virtual uint32_t Update(uint32_t status) = 0;
    // Whether the program could be handed over now.
    virtual bool ReadyForUpdate() const = 0;
    // The "Unable To Install" page.
    virtual void ShowInstallError() {}
};

// The start window: connecting and download progress, the connection error page.
class CStartWindow : public CStartupWindow {
public:
    ~CStartWindow() override;
    uint32_t Update(uint32_t status) override;
    bool ReadyForUpdate() const override { return built_ && !error_; }

protected:
    void OnActivate(DnControl& c) override;

private:
    void Refresh();

    bool built_ = false, error_ = false, finished_ = false, tracking_ = false;
    uint32_t lastRefresh_ = 0, lastKey_ = 0;
    bool refreshed_ = false;
};

// The install-and-patch window of install mode.
class CInstallWindow : public CStartupWindow {
public:
    explicit CInstallWindow(std::u16string folder) : folder_(std::move(folder)) {}
    ~CInstallWindow() override;
    uint32_t Update(uint32_t status) override;
    bool ReadyForUpdate() const override { return state_ == 4; }
    void ShowInstallError() override;
    uint32_t State() const { return state_; }
    const std::u16string& Folder() const { return folder_; }

protected:
    void OnActivate(DnControl& c) override;

private:
    void Page();  // background and logo
    void ConnectingPage();
    void LocationPage();
    void DownloadPage();
    void ErrorPage(uint32_t text, bool emblem);

    std::u16string folder_;
    uint32_t state_ = 0;
    uint32_t pageStart_ = 0, glintStart_ = 0;
    bool glint_ = false, tracking_ = false;
};
