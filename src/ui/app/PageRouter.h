#pragma once

#include <QString>
#include <functional>

class AppModel;
class QWidget;
struct ContentState;

// Builds the widget that shows one page. Pages are built afresh whenever the
// active page changes, so each starts with fresh inner state.
namespace PageRouter {

using Navigate = std::function<void(const QString &pageId)>;

struct Context {
    AppModel *model = nullptr;
    Navigate navigate;
    ContentState *state = nullptr;
    // The main window's own widgets for the blocks that live in it.
    std::function<QWidget *()> outputBox;
};

QWidget *create(const QString &activePage, const Context &context);

}
