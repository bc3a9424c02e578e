// The view of a log: a plain-text control with per-line colour that catches up with its model
// on the user-interface thread, in batches, so appends from any thread stay cheap. A line's bytes
// are shown as ShownQ reads them: paths in UTF-8, other bytes as Latin-1.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "shell/logmodel.h"

class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    LogView(LogModel* model, QWidget* parent = nullptr);

    // Appends one entry to the model (any thread) and schedules the view to catch up.
    void Post(std::vector<LogLine> lines);
    void Post(LogLine line);

    // Shows every line the model holds now (user-interface thread only).
    void CatchUp();
    // Every line the control shows once caught up, edits made in it included, as ShownBytes
    // (user-interface thread only).
    std::vector<std::string> ShownTexts();

private:
    void Schedule(bool wake);
    // Shows at most max waiting lines; answers true when some are still waiting.
    bool CatchUpSome(size_t max);

    LogModel* model_;
    size_t shown_ = 0;
};
