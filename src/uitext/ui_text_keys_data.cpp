#include "uitext/ui_text_tables.h"

// Keys looked up by the game data loaders: "Game.dat", the databases, common events, tilesets, maps
// and the database cell access.
// Generated once from the message list; edit the texts here directly. Keys are compared code unit by
// code unit, so every blank, ideographic space and line break counts.

namespace {

// clang-format off
constexpr std::u16string_view kGameData[] = {
    u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。",
    u"×NoData",
    u"×LoopError",
    u"なし",
    u"マップファイル名が設定されていないマップに移動しようとしました。",
    u"マップファイル %s がありません",
    u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。",
    u"マップ移動エラー",
    u"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。",
    u"読み込み失敗",
    u"コモンイベントデータの読み込みに失敗しました",
    u"DB初期化:初期化しようとしたタイプ番号%dがありません",
    u"DB初期化:初期化しようとしたデータ番号 %d はマイナスです",
    u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい",
    u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています",
    u"ユーザDB",
    u"可変DB",
    u"システムDB",
    u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています",
    u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)",
    u"エラー：存在しない内容番号を読みに行っています",
    u"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください",
    u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。",
    u"データファイル %s がありません",
    u"タイルセットのロードに失敗しました、ファイル破損の可能性があります",
    u"タイルセットデータの読み込みに失敗しました",
    u"新規ゲーム名",
    u"基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイルが存在しない。\r\n・暗号化ファイルとQuorvelのバージョンが異なる。",
    u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません",
    u"編集されたゲームデータのバージョンよりQuorvelのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\nその場合は新しいQuorvelを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nQuorvelのバージョン:%s",  // looked up through translateUiTextWide only
    u"ゲーム基本設定とコモンイベントの編集時バージョンの整合性がとれませんでした。\r\nコモンイベントファイルが読み込めません、起動を中止します。",  // looked up through translateUiTextWide only
    u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！",
    u"※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません",
    u"コモンイベントファイル \"%s\"が破損しています。",
    u"アーカイブ %s を開けませんでした。\r\n同時に開けるアーカイブは %d 個までです。",
};
// clang-format on

}  // namespace

std::span<const std::u16string_view> uiTextKeysGameData() {
    return kGameData;
}
