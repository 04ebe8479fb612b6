// IUserInterface: the few user-interface services the core asks of its host (message boxes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tqivi/export.h"

namespace tqivi {

/// A critical-error message box with its help reference.
struct MessageBoxRequest {
    std::string title;
    std::string text;
    std::string helpFile;
    std::int32_t helpContext = 0;
};

class TQIVI_EXPORT IUserInterface {
public:
    virtual ~IUserInterface() = default;
    virtual void ShowMessageBox(const MessageBoxRequest& request) = 0;
};

/// The user interface of a host without a screen: it keeps what it was asked to show.
class TQIVI_EXPORT HeadlessUserInterface final : public IUserInterface {
public:
    void ShowMessageBox(const MessageBoxRequest& request) override { shown_.push_back(request); }
    const std::vector<MessageBoxRequest>& Shown() const { return shown_; }

private:
    std::vector<MessageBoxRequest> shown_;
};

}  // namespace tqivi
