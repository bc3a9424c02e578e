/*
 * Claims the file URL scheme while alive, recording each requested URL in asked.
 */
#include "support/file_opener.h"

#include <QDesktopServices>

FileOpener::FileOpener() {
    QDesktopServices::setUrlHandler("file", this, "Open");
}

FileOpener::~FileOpener() {
    QDesktopServices::unsetUrlHandler("file");
}

void FileOpener::Open(const QUrl& url) {
    asked.push_back(url);
}
