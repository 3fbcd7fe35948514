// Calls: a map-event page or a common event by number (210), a common event by name or the insert of a
// ".common" file (300). A call appends a child runner, which the caller's run loop runs first.
#include <algorithm>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/path_helpers.h"
#include "data/file_layer.h"
#include "runner/common_event_compiler.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "runner/runner_map_seam.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

namespace {

// Runners between this one and the runner started directly: the nesting of the whole call chain,
// map-event calls included.
int chainDepth(const EventRunner* runner) {
    int depth = 0;
    for (const EventRunner* p = runner->parent; p; p = p->parent) ++depth;
    return depth;
}

void reportTooDeep(const std::string& second) {
    reportRunnerError(translateUiTextCopy(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベ"
                                          u"ントは呼び出されませんでした。"),
                      second, currentEventLocationText());
}

}  // namespace

void EventRunner::appendCommonEventChild(int32_t c) {
    // Arguments, read in the caller's context and written to the callee's self variables.
    const int32_t word = arg(2);
    const int n = word & 0x0F;
    const int s = (word >> 4) & 0x0F;
    const int32_t base = kVarIdCommonSelf + c * 100;
    for (int k = 0; k < n; ++k)
        g_variableStore.setNumber(base + k, getNumber(arg(3 + static_cast<size_t>(k))));
    for (int k = 0; k < s; ++k) {
        std::string value;
        if (k < 8 && (word >> (12 + k)) & 1)
            value = expandText(text(static_cast<size_t>(k) + 1));
        else
            value = getString(arg(3 + static_cast<size_t>(n + k)));
        g_variableStore.setString(base + 5 + k, value);
    }

    auto child = std::make_unique<EventRunner>();
    child->beginCommonEventRun(c, mapEventId);
    child->callDepth = callDepth + 1;
    child->isMain = isMain;
    child->parent = this;
    child->isParallel = isParallel;
    children.push_back(std::move(child));

    returnVariable = 0;
    returnSource = 0;
    const int32_t slot = g_commonEvents[static_cast<size_t>(c)].returnValueSlot;
    if ((word >> 24) & 1 && slot != -1) {
        const int32_t resultId = arg(3 + static_cast<size_t>(n + s));
        if (resultId >= kVarIdThisMapEventSelf && resultId < kVarIdThisMapEventSelf + 100000 &&
            mapEventId == -1) {
            reportRunnerError(
                formatUiText(
                    u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d",
                    resultId),
                currentEventLocationText(), std::string());
            return;
        }
        int32_t target = resultId;
        if (resultId >= kVarIdThisCommonSelf && resultId < kVarIdThisCommonSelfEnd)
            target = kVarIdCommonSelf + commonEventId * 100 + resultId % 100;
        else if (resultId >= kVarIdThisMapEventSelf && resultId < kVarIdThisMapEventSelf + 100000)
            target = kVarIdMapSelf + mapEventId * 10 + resultId % 10;
        else if (resultId >= kVarIdThisEventProperty && resultId < kVarIdThisEventPropertyEnd)
            target = kVarIdMapEventProperty + mapEventId * 10 + resultId % 10;
        returnSource = base + slot;
        returnVariable = target;
    }
}

bool EventRunner::cmdCallEvent() {
    int64_t v = getNumber(arg(1));
    if (v >= 500000) {
        const int64_t count = static_cast<int64_t>(g_commonEvents.size());
        if (v >= 600000 && count > 0)
            v = 500000 + std::clamp<int64_t>(commonEventId + (v - 600100), 0, count - 1);
        const int64_t c = v % 500000;
        if (c >= count) {
            if (g_isTestPlay)
                reportRunnerError(
                    translateUiTextCopy(u"【テストプレイ専用エラー】"),
                    formatUiText(u"存在しないコモンEv%dを呼び出そうとしました", getNumber(arg(1)) % 500000),
                    std::string());
            return true;
        }
        if (callDepth > kMaxCallDepth || chainDepth(this) > kMaxCallDepth) {
            reportTooDeep(formatUiText(u"コモンイベント %d [%s]", static_cast<int>(c),
                                       g_commonEvents[static_cast<size_t>(c)].name.c_str()));
            return true;
        }
        appendCommonEventChild(static_cast<int32_t>(c));
        return true;
    }

    int32_t event = static_cast<int32_t>(v);
    if (event == -1) event = mapEventId;
    const RunnerMapSeam& map = runnerMapSeam();
    // The page operand is read again for the report and for the call, as a random operand is too.
    if (map.eventPageCount(event) < 0 || map.eventPageCount(event) <= getNumber(arg(2))) {
        if (g_isTestPlay) {
            const int32_t number = getNumber(arg(1));
            const int32_t page = getNumber(arg(2));
            reportRunnerError(translateUiTextCopy(u"【テストプレイ専用エラー】"),
                              formatUiText(u"存在しないマップEv%d,ページ%dを呼び出そうとしました", number,
                                           static_cast<int32_t>(static_cast<uint32_t>(page) + 1u)),
                              std::string());
        }
        return true;
    }
    if (chainDepth(this) > kMaxCallDepth) {
        // Map events calling each other would otherwise nest without bound.
        reportTooDeep("MapEv" + std::to_string(event));
        return true;
    }
    const int32_t page = getNumber(arg(2));
    std::vector<EventCommand> commands;
    if (page < 0) {
        map.eventCurrentCommands(event, &commands);
        if (commands.empty()) commands.push_back(endOfListCommand());
    } else if (!map.eventPageCommands(event, page, &commands) || commands.empty()) {
        commands.push_back(endOfListCommand());
    }
    auto child = std::make_unique<EventRunner>();
    child->beginOwnRun(std::move(commands), event, -1);
    child->parent = this;
    child->isParallel = isParallel;
    children.push_back(std::move(child));
    return true;
}

bool EventRunner::cmdCallEventByName() {
    std::string name = text(0);
    if ((arg(2) >> 8) & 1) name = expandValuesOnly(name);
    int32_t index = -1;
    if (name.find(".common") != std::string::npos) {
        if (!isMain) {
            reportRunnerError(
                translateUiTextCopy(u"【エラー】並列イベント中では.commonファイルの読み込みはできません。"),
                currentEventLocationText(), std::string());
            return true;
        }
        if (g_isTestPlay)
            reportRunnerError(
                translateUiTextCopy(u"【テストプレイ専用メッセージ】.commonファイル読み込み機能は2."
                                    u"00でサポート対象外になりました。"),
                translateUiTextCopy(u"正常動作は保証できませんのでご了承ください"),
                currentEventLocationText());
        auto cached = g_callByNameCache.find(name);
        if (cached != g_callByNameCache.end()) {
            index = cached->second;
        } else {
            // The file name comes from game data: the one path test, and no link out of the game folder.
            if (!isSafeGamePath(1, name)) {
                reportPathOutsideGameFolder(name);
                return true;
            }
            const int first = static_cast<int>(g_commonEvents.size());
            const int count = importCommonEventFile(name, first);
            // The list may have moved: this command is found again by its index.
            currentCommand = &(*commandList())[static_cast<size_t>(commandIndex)];
            if (count < 0) {
                // A damaged file may have left records it had begun to read: they are dropped, so the
                // list keeps matching the self variables and the next insert's numbers.
                if (g_commonEvents.size() > static_cast<size_t>(first))
                    g_commonEvents.erase(g_commonEvents.begin() + first, g_commonEvents.end());
                return true;
            }
            // Self variables by index: the lists grow to the list of common events (after a loaded save
            // they may already be longer).
            Game_VariableStore& store = g_variableStore;
            if (store.commonSelfNumbers.size() < g_commonEvents.size())
                store.commonSelfNumbers.resize(g_commonEvents.size(),
                                               std::vector<int32_t>(kCommonSelfSlots, 0));
            if (store.commonSelfStrings.size() < g_commonEvents.size())
                store.commonSelfStrings.resize(g_commonEvents.size(),
                                               std::vector<std::string>(kCommonSelfStringSlots));
            for (size_t k = static_cast<size_t>(first); k < g_commonEvents.size(); ++k)
                g_commonEventNameIndex[g_commonEvents[k].name] = static_cast<int>(k);
            g_callByNameCache[name] = first;
            index = first;
        }
        compileCommonEvents();
    } else {
        auto found = g_commonEventNameIndex.find(name);
        if (found == g_commonEventNameIndex.end()) return true;
        index = found->second;
    }
    if (index < 0 || static_cast<size_t>(index) >= g_commonEvents.size()) return true;
    if (callDepth > kMaxCallDepth || chainDepth(this) > kMaxCallDepth) {
        reportRunnerError(
            translateUiTextCopy(u"コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"),
            currentEventLocationText(), std::string());
        // The chain is capped here all the same, so calls by name cannot nest without bound.
        if (chainDepth(this) > kMaxChainDepth) return true;
    }
    appendCommonEventChild(index);
    return true;
}
