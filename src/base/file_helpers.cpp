/*
 * Writes text files and fills the clipboard through the platform layer, and tells the user or the
 * error log when something did not go as asked. A failed write leads to a message box, a shortened
 * clipboard text to a log line.
 */
#include "base/file_helpers.h"

#include <algorithm>
#include <climits>
#include <string>

#include "base/error_report.h"
#include "base/string_helpers.h"
#include "platform/clipboard.h"
#include "platform/files/files.h"
#include "platform/message_box.h"
#include "platform/text_conversion.h"
#include "uitext/ui_text.h"

bool writeTextFile(std::string_view text, std::string_view fileName) {
    // An empty name never reaches the platform call; it goes straight to the message box and
    // false.
    if (!fileName.empty() && platform::writeTextFileCrLf(fileName, text, false)) return true;
    showFileNotWritten(fileName);
    return false;
}

void showFileNotWritten(std::string_view fileName) {
    std::string message = replaceFirst(
        translateUiText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"), "%s", fileName);
    std::string caption = translateUiText(u"書き込みエラー");
    platform::showMessageBox(caption, message);
}

bool copyTextToClipboard(std::string_view utf8Text) {
    if (utf8Text.empty()) return false;
    const size_t limit = platform::clipboardTextLimit();
    if (utf8Text.size() > limit) {
        const size_t kept = platform::utf8CutLength(utf8Text, limit);
        // The %d fields take an int, so larger sizes are shown as INT_MAX.
        auto asInt = [](size_t n) { return static_cast<int>(std::min<size_t>(n, INT_MAX)); };
        logErrorLine(formatUiText(
            u"クリップボードに送るテキスト（%d バイト）が長すぎるため、先頭の %d バイトだけを送りました",
            asInt(utf8Text.size()), asInt(kept)));
        utf8Text = utf8Text.substr(0, kept);
    }
    return platform::setClipboardText(utf8Text);
}
