#include "uitext/ui_text_tables.h"

// Keys looked up by sound, save data and the network download.
// Generated once from the message list; edit the texts here directly. Keys are compared code unit by
// code unit, so every blank, ideographic space and line break counts.

namespace {

// clang-format off
constexpr std::u16string_view kSound[] = {
    u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません",
    u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。",
    u"音声ファイル読み込みエラー",
    u"音声ファイル読み込みエラー  BGSにMIDIが設定されています",
    u"音声ファイル読み込みエラー　SEにMIDIが設定されています",
    u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n",
    u"MIDI読み込みエラー",
    u"サウンドデータを正常に読み込めませんでした",
    u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります",
    u"音声ファイル読み込みエラー　強制終了の可能性があります",
    u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n",
};
constexpr std::u16string_view kSaveData[] = {
    u"【セーブエラー】",
    u"異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します",
    u"ファイル 「%s」 を削除して下さい",
    u"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。",
    u"ゲームフォルダ外部にはファイル出力できません。",
    u"セーブ処理エラー：ハードディスク容量が足りませんでした",
    u"不要なデータを削除して、ファイル容量を増やしてください",
    u"セーブデータが破損しています、.brokenファイルに置き換えました",
    u"マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します",
    u"ERROR -1番目以下のデータを読みに行っています",
    u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください",
    u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。",
};
constexpr std::u16string_view kDownload[] = {
    u"URLにファイル名が指定されていません",
    u"ネット接続エラー：一時ファイルが作成できませんでした",
    u"アクセス制限などの設定をご確認ください",
    u"ファイル %s のダウンロードに失敗しました",
    u"ファイル %s のダウンロードが途中中断されてしまいました",
    u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。",
};
// clang-format on

}  // namespace

std::span<const std::u16string_view> uiTextKeysSound() {
    return kSound;
}

std::span<const std::u16string_view> uiTextKeysSaveData() {
    return kSaveData;
}

std::span<const std::u16string_view> uiTextKeysDownload() {
    return kDownload;
}
