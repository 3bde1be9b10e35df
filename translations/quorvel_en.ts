<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>quorvel::Ui</name>
    <message>
        <source>CA証明書</source>
        <translation>CA certificate</translation>
    </message>
    <message>
        <source>証明書 (*.pem *.crt);;すべてのファイル (*)</source>
        <translation>Certificates (*.pem *.crt);;All files (*)</translation>
    </message>
    <message>
        <source>%1 行をクリップボードにコピーしました</source>
        <translation>Copied %1 row(s) to the clipboard</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>履歴をすべてクリアしますか？
保存された履歴も消去されます（日別のCSVファイルは残ります）。</source>
        <translation>Clear the whole history?
The saved history is erased too (the daily CSV files are kept).</translation>
    </message>
    <message>
        <source>CSV保存エラー: %1: %2（未保存 %3 件。書き込めるようになり次第、順に保存します）</source>
        <translation>CSV save error: %1: %2 (%3 unsaved; they will be saved in order as soon as the file can be written)</translation>
    </message>
    <message>
        <source>CSV保存先</source>
        <translation>CSV folder</translation>
    </message>
    <message>
        <source>この環境ではカメラの一覧、解像度、カメラ設定を利用できません。カメラIDに番号などを入力してください。</source>
        <translation>The camera list, resolutions and camera settings are not available here. Type a number or similar into Camera ID.</translation>
    </message>
    <message>
        <source>一覧からカメラを選ぶか、カメラIDを入力してください。</source>
        <translation>Choose a camera from the list or type a camera ID.</translation>
    </message>
    <message>
        <source>動画ファイルには解像度とカメラ設定がありません。</source>
        <translation>A video file has no resolutions or camera settings.</translation>
    </message>
    <message>
        <source>ストリームの解像度とカメラ設定は送り手の側で決まります。</source>
        <translation>The resolution and camera settings of a stream are set by its sender.</translation>
    </message>
    <message>
        <source>カメラIDのカメラが一覧にありません。「更新」で一覧を読み直せます。</source>
        <translation>The camera of this camera ID is not in the list. &quot;Refresh&quot; reads the list again.</translation>
    </message>
    <message>
        <source>このカメラは解像度の一覧を返しません。</source>
        <translation>This camera does not report its resolutions.</translation>
    </message>
    <message>
        <source>このカメラには設定できる項目がありません。</source>
        <translation>This camera has no settings that can be changed.</translation>
    </message>
    <message>
        <source>1920 × 1080 (既定)</source>
        <translation>1920 × 1080 (default)</translation>
    </message>
    <message>
        <source>カメラを選択</source>
        <translation>Choose a camera</translation>
    </message>
    <message>
        <source>カメラが見つかりません</source>
        <translation>No camera found</translation>
    </message>
    <message>
        <source>前回選んだカメラ「%1」(%2) が見つかりません。カメラを接続して「更新」を押すか、一覧から選んでください。</source>
        <translation>The camera chosen last time, &quot;%1&quot; (%2), was not found. Connect it and press &quot;Refresh&quot;, or choose one from the list.</translation>
    </message>
    <message>
        <source>解像度 %1 はカメラ「%2」にないため、既定の 1920 × 1080 を使います。</source>
        <translation>Camera &quot;%2&quot; has no resolution %1, so the default 1920 × 1080 is used.</translation>
    </message>
    <message>
        <source>カメラ「%1」の%2の値 %3 は使えない値 (%4～%5) のため、カメラの既定値のままにします。</source>
        <translation>The %2 value %3 of camera &quot;%1&quot; cannot be used (%4–%5), so the camera&apos;s default is kept.</translation>
    </message>
    <message>
        <source>カメラ「%1」の%2を設定できませんでした: %3</source>
        <translation>Could not set %2 of camera &quot;%1&quot;: %3</translation>
    </message>
    <message>
        <source>カメラ設定 - </source>
        <translation>Camera settings - </translation>
    </message>
    <message>
        <source>既定値に戻す</source>
        <translation>Restore defaults</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1 を設定できませんでした: %2</source>
        <translation>Could not set %1: %2</translation>
    </message>
    <message>
        <source>%1 を既定値に戻せませんでした: %2</source>
        <translation>Could not restore the default of %1: %2</translation>
    </message>
    <message>
        <source>設定が変更されていますが、保存されていません。終了する前に保存しますか？</source>
        <translation>The settings have been changed but not saved. Save them before quitting?</translation>
    </message>
    <message>
        <source>CSV保存</source>
        <translation>CSV save</translation>
    </message>
    <message>
        <source>CSVファイルに書き込めなかった読取結果 %1 件を %2 に保存しました。</source>
        <translation>%1 read(s) that could not be written to the CSV file were saved in %2.</translation>
    </message>
    <message>
        <source>CSVファイルに書き込めなかった読取結果が %1 件あり、%2 にも保存できませんでした: %3。保存せずに終了しますか？</source>
        <translation>%1 read(s) could not be written to the CSV file and could not be saved in %2 either: %3. Quit without saving them?</translation>
    </message>
    <message>
        <source>今日のファイル: </source>
        <translation>Today&apos;s file: </translation>
    </message>
    <message>
        <source>フォルダがありません: </source>
        <translation>Folder does not exist: </translation>
    </message>
    <message>
        <source>フォルダを開けませんでした: </source>
        <translation>Could not open the folder: </translation>
    </message>
    <message>
        <source>読み取り専用のドライブです</source>
        <translation>the drive is read-only</translation>
    </message>
    <message>
        <source>アクセスが許可されていません</source>
        <translation>access is not permitted</translation>
    </message>
    <message>
        <source>ディスクの空き容量がありません</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>ディスクの使用量の上限を超えています</source>
        <translation>the disk quota is exceeded</translation>
    </message>
    <message>
        <source>ファイルまたはフォルダが見つかりません</source>
        <translation>the file or folder was not found</translation>
    </message>
    <message>
        <source>フォルダではありません</source>
        <translation>it is not a folder</translation>
    </message>
    <message>
        <source>ファイルではなくフォルダです</source>
        <translation>it is a folder, not a file</translation>
    </message>
    <message>
        <source>同じ名前のものがすでにあります</source>
        <translation>something of the same name already exists</translation>
    </message>
    <message>
        <source>ドライブの読み書きに失敗しました</source>
        <translation>reading or writing the drive failed</translation>
    </message>
    <message>
        <source>ファイル名が長すぎます</source>
        <translation>the file name is too long</translation>
    </message>
    <message>
        <source>開いているファイルが多すぎます</source>
        <translation>too many files are open</translation>
    </message>
    <message>
        <source>JSONの書き方に誤りがあります</source>
        <translation>the JSON is not well formed</translation>
    </message>
    <message>
        <source>JSONの値の種類が違います</source>
        <translation>a JSON value has the wrong type</translation>
    </message>
    <message>
        <source>オン・オフの値（true / false）ではありません</source>
        <translation>a value is not on or off (true / false)</translation>
    </message>
    <message>
        <source>入力後のキーが enter / tab / none のどれでもありません</source>
        <translation>the key after typing is not one of enter / tab / none</translation>
    </message>
    <message>
        <source>値が { } で囲まれたオブジェクトではありません</source>
        <translation>a value is not an object in { }</translation>
    </message>
    <message>
        <source>UTF-8 の文字として読めない部分があります</source>
        <translation>part of it cannot be read as UTF-8 text</translation>
    </message>
    <message>
        <source>値の入れ子が深すぎます</source>
        <translation>values are nested too deeply</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>データをコピー</source>
        <translation>Copy data</translation>
    </message>
    <message>
        <source>行をコピー（日時・データ・種別）</source>
        <translation>Copy rows (date/time, data, type)</translation>
    </message>
    <message>
        <source>検索（データ・コード種別・日時）</source>
        <translation>Search (data, code type, date/time)</translation>
    </message>
    <message>
        <source>エクスポート…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>履歴</source>
        <translation>History</translation>
    </message>
    <message>
        <source>履歴のデータベースが壊れていたため読み込めませんでした。元のファイルを %1 に退避し、新しい履歴を始めます。</source>
        <translation>The history database was damaged and could not be read. The original file was moved to %1 and a new history is started.</translation>
    </message>
    <message>
        <source>履歴を保存できません: %1</source>
        <translation>Cannot save the history: %1</translation>
    </message>
    <message>
        <source>履歴を保存できませんでした: %1</source>
        <translation>Could not save the history: %1</translation>
    </message>
    <message>
        <source>保存された履歴を消去できませんでした: %1</source>
        <translation>Could not erase the saved history: %1</translation>
    </message>
    <message>
        <source>エクスポート</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>選択中の %1 行だけを書き出しますか？
「いいえ」: 検索で表示中のすべての行を書き出します。</source>
        <translation>Export only the %1 selected row(s)?
&quot;No&quot;: export every row the search shows.</translation>
    </message>
    <message>
        <source>日時</source>
        <translation>Date/time</translation>
    </message>
    <message>
        <source>読取データ</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>コード種別</source>
        <translation>Code type</translation>
    </message>
    <message>
        <source>スキャン開始</source>
        <translation>Start scan</translation>
    </message>
    <message>
        <source>スキャン停止</source>
        <translation>Stop scan</translation>
    </message>
    <message>
        <source>画像から読み取り…</source>
        <translation>Read from image…</translation>
    </message>
    <message>
        <source>画面から読み取り…</source>
        <translation>Read from screen…</translation>
    </message>
    <message>
        <source>貼り付けた画像を読み取り</source>
        <translation>Read pasted image</translation>
    </message>
    <message>
        <source>読取結果</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>カメラID:</source>
        <translation>Camera ID:</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>解像度:</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>カメラ設定…</source>
        <translation>Camera settings…</translation>
    </message>
    <message>
        <source>読取結果を自動保存</source>
        <translation>Save reads automatically</translation>
    </message>
    <message>
        <source>枠表示時間(秒):</source>
        <translation>Outline time (s):</translation>
    </message>
    <message>
        <source>同一コードの連続読取を許可</source>
        <translation>Allow repeated reads of the same code</translation>
    </message>
    <message>
        <source>CSV保存先:</source>
        <translation>CSV folder:</translation>
    </message>
    <message>
        <source>作業フォルダ</source>
        <translation>Working folder</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>フォルダを開く</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>1つのコードを1行で記録</source>
        <translation>Log each code in one row</translation>
    </message>
    <message>
        <source>履歴を保存</source>
        <translation>Keep history</translation>
    </message>
    <message>
        <source>読取時に音を鳴らす</source>
        <translation>Play a sound on each read</translation>
    </message>
    <message>
        <source>フォーカス中のウィンドウに入力</source>
        <translation>Type into the focused window</translation>
    </message>
    <message>
        <source>入力後のキー:</source>
        <translation>Key after typing:</translation>
    </message>
    <message>
        <source>表示言語:</source>
        <translation>Display language:</translation>
    </message>
    <message>
        <source>設定を保存</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>カメラ画像</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>破棄</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>画像 (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.pbm *.pgm *.ppm);;すべてのファイル (*)</source>
        <translation>Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.pbm *.pgm *.ppm);;All files (*)</translation>
    </message>
    <message>
        <source>読取画像</source>
        <translation>Read image</translation>
    </message>
    <message>
        <source>画像から読み取り</source>
        <translation>Read from image</translation>
    </message>
    <message>
        <source>画像を読み込めませんでした: </source>
        <translation>Could not load the image: </translation>
    </message>
    <message>
        <source>クリップボードに画像がありません</source>
        <translation>There is no image on the clipboard</translation>
    </message>
    <message>
        <source>クリップボード</source>
        <translation>clipboard</translation>
    </message>
    <message>
        <source>前の画像を読み取り中です</source>
        <translation>Still reading the previous image</translation>
    </message>
    <message>
        <source>画面</source>
        <translation>screen</translation>
    </message>
    <message>
        <source>画像が空です: </source>
        <translation>The image is empty: </translation>
    </message>
    <message>
        <source>読み取り中: </source>
        <translation>Reading: </translation>
    </message>
    <message>
        <source>読取画像 - </source>
        <translation>Read image - </translation>
    </message>
    <message>
        <source>コードが見つかりませんでした: </source>
        <translation>No code found: </translation>
    </message>
    <message>
        <source>%1 件読み取りました: </source>
        <translation>%1 read(s): </translation>
    </message>
    <message>
        <source>読み取る範囲をドラッグしてください（クリックまたは Enter: 画面全体、Esc: 中止）</source>
        <translation>Drag over the area to read (click or Enter: whole screen, Esc: cancel)</translation>
    </message>
    <message>
        <source>読み取る範囲をドラッグ（Enter: 画面全体、Esc: 中止）</source>
        <translation>Drag over the area to read (Enter: whole screen, Esc: cancel)</translation>
    </message>
    <message>
        <source>読取対象コード</source>
        <translation>Codes to read</translation>
    </message>
    <message>
        <source>全選択</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>全解除</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>スキャン履歴</source>
        <translation>Scan history</translation>
    </message>
    <message>
        <source>履歴クリア</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>カメラIDが空です。カメラ番号、デバイスのパス (/dev/video0 など)、動画ファイル、またはストリームのアドレスを入力してください。</source>
        <translation>The camera ID is empty. Type a camera number, a device path (such as /dev/video0), a video file or a stream address.</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>ストリームに接続しています… (「スキャン停止」で中止)</source>
        <translation>Connecting to the stream… (&quot;Stop scan&quot; cancels)</translation>
    </message>
    <message>
        <source>カメラを開けませんでした。カメラIDを確認してください。</source>
        <translation>Could not open the camera. Check the camera ID.</translation>
    </message>
    <message>
        <source>カメラの映像が途切れました。2秒ごとに再接続を試みています…</source>
        <translation>The camera picture was lost. Trying to reconnect every 2 seconds…</translation>
    </message>
    <message>
        <source>動画ファイルの最後まで再生したため、スキャンを停止しました。</source>
        <translation>The video file has played to its end, so scanning stopped.</translation>
    </message>
    <message>
        <source>スキャン中にエラーが発生したため停止しました: </source>
        <translation>Scanning stopped after an error: </translation>
    </message>
    <message>
        <source>画面を取得できませんでした</source>
        <translation>Could not capture the screen</translation>
    </message>
    <message>
        <source>画面を取得できませんでした（デスクトップのポータル: </source>
        <translation>Could not capture the screen (desktop portal: </translation>
    </message>
    <message>
        <source>この画面環境では画面を取得できません</source>
        <translation>The screen cannot be captured in this desktop environment</translation>
    </message>
    <message>
        <source>mqtts://ブローカー:8883/トピック</source>
        <translation>mqtts://broker:8883/topic</translation>
    </message>
    <message>
        <source>パスワード:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>https://受信先/パス</source>
        <translation>https://receiver/path</translation>
    </message>
    <message>
        <source>トークン:</source>
        <translation>Token:</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>読取結果を送信</source>
        <translation>Send reads</translation>
    </message>
    <message>
        <source>方式:</source>
        <translation>Protocol:</translation>
    </message>
    <message>
        <source>送信先:</source>
        <translation>Destination:</translation>
    </message>
    <message>
        <source>ユーザー名:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>設定ファイルには書かず、キーリングに保存します</source>
        <translation>Kept in the keyring, never in the settings file</translation>
    </message>
    <message>
        <source>局名:</source>
        <translation>Station:</translation>
    </message>
    <message>
        <source>CA証明書:</source>
        <translation>CA certificate:</translation>
    </message>
    <message>
        <source>システムの証明書</source>
        <translation>System certificates</translation>
    </message>
    <message>
        <source>接続テスト</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>送信はオフです</source>
        <translation>Sending is off</translation>
    </message>
    <message>
        <source>%1。</source>
        <translation>%1. </translation>
    </message>
    <message>
        <source>送信できません</source>
        <translation>Cannot send</translation>
    </message>
    <message>
        <source>送信できません: </source>
        <translation>Cannot send: </translation>
    </message>
    <message>
        <source>送信待ち: %1 件</source>
        <translation>Waiting to send: %1</translation>
    </message>
    <message>
        <source>（%1 から）</source>
        <translation> (since %1)</translation>
    </message>
    <message>
        <source>送信待ちのファイルが壊れていたため %1 として残し、新しく作りました。</source>
        <translation>The file of reads waiting to be sent was damaged; it was kept as %1 and a new one was made.</translation>
    </message>
    <message>
        <source>送信できません: %1。%2。送信できるようになり次第、順に送信します。</source>
        <translation>Cannot send: %1. %2. Reads will be sent in order as soon as sending works again.</translation>
    </message>
    <message>
        <source>接続テスト中…</source>
        <translation>Testing the connection…</translation>
    </message>
    <message>
        <source>設定ファイルを読み込めませんでした: %1。既定値を使います。保存するとこのファイルは置き換えられます。</source>
        <translation>Could not read the settings file: %1. Using the defaults. Saving will replace this file.</translation>
    </message>
    <message>
        <source>設定ファイルを読み込めませんでした: %1。既定値を使います。元のファイルは %2 として残しました。</source>
        <translation>Could not read the settings file: %1. Using the defaults. The original file was kept as %2.</translation>
    </message>
    <message>
        <source>%1 「%2」→ 既定値「%3」</source>
        <translation>%1 &quot;%2&quot; → default &quot;%3&quot;</translation>
    </message>
    <message>
        <source>%1 = %2（未設定に戻しました）</source>
        <translation>%1 = %2 (reset to unset)</translation>
    </message>
    <message>
        <source>設定ファイルの次の値は使えないため、既定値に置き換えました: </source>
        <translation>These values in the settings file cannot be used and were replaced by the defaults: </translation>
    </message>
    <message>
        <source>次の値は使えないため、設定を保存しませんでした。
</source>
        <translation>The settings were not saved because these values cannot be used.
</translation>
    </message>
    <message>
        <source>読み込めなかった設定ファイル %1 を置き換えますか？</source>
        <translation>Replace the settings file %1, which could not be read?</translation>
    </message>
    <message>
        <source>設定を保存できませんでした: </source>
        <translation>Could not save the settings: </translation>
    </message>
    <message>
        <source>設定保存</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>設定を保存しました。</source>
        <translation>The settings were saved.</translation>
    </message>
    <message>
        <source>CSV保存先 %1 はフォルダではないため、設定を保存しませんでした。</source>
        <translation>The settings were not saved because the CSV folder %1 is not a folder.</translation>
    </message>
    <message>
        <source>CSV保存先のフォルダ %1 はありません。作成しますか？</source>
        <translation>The CSV folder %1 does not exist. Create it?</translation>
    </message>
    <message>
        <source>CSV保存先のフォルダ %1 がないため、設定を保存しませんでした。</source>
        <translation>The settings were not saved because the CSV folder %1 does not exist.</translation>
    </message>
    <message>
        <source>CSV保存先のフォルダ %1 を作成できませんでした: %2</source>
        <translation>Could not create the CSV folder %1: %2</translation>
    </message>
    <message>
        <source>再起動後に切り替わります</source>
        <translation>Takes effect after a restart</translation>
    </message>
    <message>
        <source>%1～%2</source>
        <translation>%1–%2</translation>
    </message>
    <message>
        <source>%1の秒数を入力してください</source>
        <translation>Enter a number of seconds, %1</translation>
    </message>
    <message>
        <source>%1秒の範囲で入力してください</source>
        <translation>Enter a value within %1 seconds</translation>
    </message>
    <message>
        <source>カメラ番号、デバイス(/dev/video0 など)、動画ファイル、ストリームのアドレスを入力してください</source>
        <translation>Enter a camera number, a device (such as /dev/video0), a video file or a stream address</translation>
    </message>
    <message>
        <source>%1 「%2」: %3</source>
        <translation>%1 &quot;%2&quot;: %3</translation>
    </message>
    <message>
        <source>Waylandでは他のアプリに入力できないため、読取データをクリップボードにコピーしました</source>
        <translation>Under Wayland reads cannot be typed into other applications, so the read was copied to the clipboard</translation>
    </message>
    <message>
        <source>この画面環境では他のアプリに入力できないため、読取データをクリップボードにコピーしました</source>
        <translation>Reads cannot be typed into other applications in this desktop environment, so the read was copied to the clipboard</translation>
    </message>
    <message>
        <source>このビルドには他のアプリへの入力機能がないため、読取データをクリップボードにコピーしました</source>
        <translation>This build cannot type into other applications, so the read was copied to the clipboard</translation>
    </message>
    <message>
        <source>Xサーバーに接続できないため入力できませんでした</source>
        <translation>Could not type: no connection to the X server</translation>
    </message>
    <message>
        <source>フォーカス中のウィンドウに入力できない文字がありました</source>
        <translation>Some characters could not be typed into the focused window</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>オートフォーカス</source>
        <translation>Autofocus</translation>
    </message>
    <message>
        <source>フォーカス</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>露出モード</source>
        <translation>Exposure mode</translation>
    </message>
    <message>
        <source>露出</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>明るさ</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>ズーム</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>カメラID「%1」はカメラ番号、デバイスのパス、既存の動画ファイル、ストリームのアドレスのいずれでもありません。</source>
        <translation>Camera ID &quot;%1&quot; is not a camera number, a device path, an existing video file or a stream address.</translation>
    </message>
    <message>
        <source>履歴をエクスポート中…</source>
        <translation>Exporting the history…</translation>
    </message>
    <message>
        <source>履歴をエクスポート中… %1 / %2 行</source>
        <translation>Exporting the history… %1 / %2 rows</translation>
    </message>
    <message>
        <source>%1 行を %2 にエクスポートしました</source>
        <translation>Exported %1 rows to %2</translation>
    </message>
    <message>
        <source>エクスポートできませんでした: %1
書き出し先のファイルも履歴も変更していません。</source>
        <translation>Could not export: %1
Neither the target file nor the history was changed.</translation>
    </message>
    <message>
        <source>プレビュー上をドラッグして読取範囲を指定</source>
        <translation>Drag on the preview to choose the area to read</translation>
    </message>
    <message>
        <source>読取範囲を解除</source>
        <translation>Clear read area</translation>
    </message>
    <message>
        <source>記録済み</source>
        <translation>logged</translation>
    </message>
</context>
</TS>
