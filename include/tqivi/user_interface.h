// IUserInterface: the few user-interface services the core asks of its host (message boxes,
// the product information box).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tqivi/export.h"

namespace tqivi {

/// The icon of a message box: errors are critical, the pages also warn and inform.
enum class MessageIcon : std::int32_t { Critical, Warning, Information };

/// A message box, by default a critical-error one, with its help reference.
struct MessageBoxRequest {
    std::string title;
    std::string text;
    std::string helpFile;
    std::int32_t helpContext = 0;
    MessageIcon icon = MessageIcon::Critical;
};

/// What the product information box shows.
struct ProductInfo {
    std::string name;
    std::string version;
    std::string build;
    std::string description;
};

class TQIVI_EXPORT IUserInterface {
public:
    virtual ~IUserInterface() = default;
    virtual void ShowMessageBox(const MessageBoxRequest& request) = 0;
    virtual void ShowAbout(const ProductInfo& product) = 0;
};

/// The user interface of a host without a screen: it keeps what it was asked to show.
class TQIVI_EXPORT HeadlessUserInterface final : public IUserInterface {
public:
    void ShowMessageBox(const MessageBoxRequest& request) override { shown_.push_back(request); }
    void ShowAbout(const ProductInfo& product) override { about_.push_back(product); }
    const std::vector<MessageBoxRequest>& Shown() const { return shown_; }
    const std::vector<ProductInfo>& AboutShown() const { return about_; }

private:
    std::vector<MessageBoxRequest> shown_;
    std::vector<ProductInfo> about_;
};

}  // namespace tqivi
