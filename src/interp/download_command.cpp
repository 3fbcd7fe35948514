// Event command 260: starts a download of a URL into a file of the game folder (or into memory only),
// or a form post, on the download job. The texts are expanded, converted to the game's code page and
// percent-encoded as the command's flags ask; the transfer itself runs on the job's worker.
#include <string>

#include "base/encoding.h"
#include "base/error_report.h"
#include "base/escape_conversions.h"
#include "base/path_helpers.h"
#include "base/string_helpers.h"
#include "data/game_settings.h"
#include "net/download_job.h"
#include "runner/event_runner.h"
#include "runner/runner_handle.h"
#include "runner/runner_links.h"
#include "state/variable_ids.h"
#include "text/text_expansion.h"
#include "uitext/ui_text.h"

namespace {

// Options A (args[1]).
constexpr int32_t OptionMemoryOnly = 0x1;
constexpr int32_t OptionWait = 0x2;
// Options B (args[3]).
constexpr int32_t OptionUrlStaysUtf8 = 0x2;
constexpr int32_t OptionEncodeQuery = 0x4;
constexpr int32_t OptionPost = 0x10;
constexpr int32_t OptionBodyStaysUtf8 = 0x20;
constexpr int32_t OptionEncodeBody = 0x40;
constexpr int32_t OptionReplyIsUtf8 = 0x100;

}  // namespace

bool EventRunner::cmdDownload() {
    const bool utf8Game = g_gameSettings.textsAreUtf8 > 0;
    const int32_t optionsA = arg(1);
    const int32_t optionsB = arg(3);
    // URLs, file names and form bodies take the values-only form, with self variables of the map the
    // event started on.
    auto expand = [this](const std::string& source) {
        return expandTextCodes(mapEventId, commonEventId, startMapId, true, false, nullptr, nullptr, false,
                               source);
    };
    std::string url = expand(text(0));
    const std::string file = escapesToSourceText(expand(text(1)));
    int32_t result = arg(2);
    if (result >= kVarIdThisCommonSelf && result < kVarIdThisCommonSelfEnd && commonEventId >= 0)
        result = kVarIdCommonSelf + commonEventId * 100 + result % 100;
    if (!((optionsB & OptionUrlStaysUtf8) && utf8Game)) url = utf8ToCodePage(url, gameLocaleName());
    const bool convertReply = !((optionsB & OptionReplyIsUtf8) && utf8Game);
    bool post = false;
    std::string body;
    const size_t argumentCount = currentCommand ? currentCommand->args.size() : 0;
    const size_t textCount = currentCommand ? currentCommand->texts.size() : 0;
    if (argumentCount >= 4) {
        const size_t query = url.find('?');
        if ((optionsB & OptionEncodeQuery) && query != std::string::npos)
            url = url.substr(0, query + 1) + urlEncode(std::string_view(url).substr(query + 1));
        if ((optionsB & OptionPost) && textCount >= 3) {
            post = true;
            body = escapesToSourceText(expand(text(2)));
            if (!((optionsB & OptionBodyStaysUtf8) && utf8Game))
                body = utf8ToCodePage(body, gameLocaleName());
            if (optionsB & OptionEncodeBody) body = urlEncode(body);
        }
    }
    if (result == -4 || result == -1) return true;
    if (!isSafeGamePath(1, file)) {
        reportPathOutsideGameFolder(file);
        return true;
    }
    const RunnerHandle waiting = (optionsA & OptionWait) ? runnerHandleOf(*this) : RunnerHandle{};
    if (!g_downloadJob.start(url, file, (optionsA & OptionMemoryOnly) != 0, result, waiting, post, body,
                             convertReply))
        reportRunnerError(
            translateUiTextCopy(u"前のインターネット接続が未終了です、以下のURLに接続できませんでした"),
            text(0), std::string());
    return true;
}
