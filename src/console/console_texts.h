// Made by scripts/console-texts from console_texts.txt: edit that file, then run
// the script.
#pragma once

// A text in both its forms: Shift-JIS bytes with LF line breaks, for pipes, files and
// terminals; UTF-16 with CR LF, for a Windows console, which is written characters.
struct FixedText {
    // Zero-terminated, since printText measures it with strlen, so a zero byte inside would cut
    // the text short. Line breaks stay a bare LF because printExpanded adds the CR on the way out;
    // a CR LF here would go out as CR CR LF. A text over 1024 bytes is split after an LF, so a
    // longer stretch without one may be cut inside a double-byte character. A literal is closed
    // after a hex escape when the next byte is a hex digit: "\x82" "c" gives 82 63, while "\x82c"
    // would be read as one escape.
    const char* bytes;
    const char16_t* wide;
};

// A text with one insert: what is printed before it and after it.
struct ConsoleText {
    // Printed by its own printText call ahead of the insert, so it must end on a whole character
    // in both forms. Nothing is parsed as a format: the %s or %d in the comment above a text only
    // marks where it is divided, and a percent sign in a text or a name is printed as it stands.
    // With kQuoteOpenedAt and the number 12, printAboutNumber prints this part, then the digits
    // 12, then the other part. The initializers go by position and both parts have the same type,
    // so swapping the two fields would still compile and would turn every message round.
    FixedText before;
    // Printed after the insert, and it holds the line end where the text has one, since printAbout
    // and printAboutFile add none. The parts without one leave the line open for the caller:
    // printReason prints kInputReason around the name, then the reason, and closes the line itself
    // with kLineEnd. For an error code 5 that the system has no words for, that is the name, " :
    // ", the text of kReasonCode with 5 behind it, and then the line end. Adding a line break to
    // such a part would split that line in two.
    FixedText after;
};

// \nＤ＆Ｄされたファイル名 : %s
constexpr ConsoleText kEchoLine = {
    {"\n\x82" "c\x81\x95\x82" "c\x82\xB3\x82\xEA\x82\xBD\x83t\x83@\x83" "C\x83\x8B\x96\xBC : ",
     u"\r\n\uFF24\uFF06\uFF24\u3055\u308C\u305F\u30D5\u30A1\u30A4\u30EB\u540D : "},
    {"",
     u""}};
// \n\n\n\nこのプログラムはプログラムファイルにドラッグ＆ドロップする事によって動作します。\t\t \n２つ以上のファイルを横向きに結合します。\nEnterで終了します。\n
constexpr FixedText kUsageText =
    {"\n\n\n\n\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xCD\x83v\x83\x8D\x83O\x83\x89\x83\x80\x83t\x83@\x83" "C\x83\x8B\x82\xC9\x83h\x83\x89\x83" "b\x83O\x81\x95\x83h\x83\x8D\x83" "b\x83v\x82\xB7\x82\xE9\x8E\x96\x82\xC9\x82\xE6\x82\xC1\x82\xC4\x93\xAE\x8D\xEC\x82\xB5\x82\xDC\x82\xB7\x81" "B\t\t \n\x82Q\x82\xC2\x88\xC8\x8F\xE3\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x89\xA1\x8C\xFC\x82\xAB\x82\xC9\x8C\x8B\x8D\x87\x82\xB5\x82\xDC\x82\xB7\x81" "B\nEnter\x82\xC5\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81" "B\n",
     u"\r\n\r\n\r\n\r\n\u3053\u306E\u30D7\u30ED\u30B0\u30E9\u30E0\u306F\u30D7\u30ED\u30B0\u30E9\u30E0\u30D5\u30A1\u30A4\u30EB\u306B\u30C9\u30E9\u30C3\u30B0\uFF06\u30C9\u30ED\u30C3\u30D7\u3059\u308B\u4E8B\u306B\u3088\u3063\u3066\u52D5\u4F5C\u3057\u307E\u3059\u3002\t\t \r\n\uFF12\u3064\u4EE5\u4E0A\u306E\u30D5\u30A1\u30A4\u30EB\u3092\u6A2A\u5411\u304D\u306B\u7D50\u5408\u3057\u307E\u3059\u3002\r\nEnter\u3067\u7D42\u4E86\u3057\u307E\u3059\u3002\r\n"};
// Enterで終了します。\n
constexpr FixedText kPressEnter =
    {"Enter\x82\xC5\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81" "B\n",
     u"Enter\u3067\u7D42\u4E86\u3057\u307E\u3059\u3002\r\n"};
// \n区切り文字を指定してください(%d文字以下で)。なければべたっとくっつけます。\n
constexpr ConsoleText kDelimiterQuestion = {
    {"\n\x8B\xE6\x90\xD8\x82\xE8\x95\xB6\x8E\x9A\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2(",
     u"\r\n\u533A\u5207\u308A\u6587\u5B57\u3092\u6307\u5B9A\u3057\u3066\u304F\u3060\u3055\u3044("},
    {"\x95\xB6\x8E\x9A\x88\xC8\x89\xBA\x82\xC5)\x81" "B\x82\xC8\x82\xAF\x82\xEA\x82\xCE\x82\xD7\x82\xBD\x82\xC1\x82\xC6\x82\xAD\x82\xC1\x82\xC2\x82\xAF\x82\xDC\x82\xB7\x81" "B\n",
     u"\u6587\u5B57\u4EE5\u4E0B\u3067)\u3002\u306A\u3051\u308C\u3070\u3079\u305F\u3063\u3068\u304F\u3063\u3064\u3051\u307E\u3059\u3002\r\n"}};
// \n出力用ファイル名を指定してください(自動的に.txtが付加されます)\n
constexpr FixedText kOutputNameQuestion =
    {"\n\x8Fo\x97\xCD\x97p\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2(\x8E\xA9\x93\xAE\x93I\x82\xC9.txt\x82\xAA\x95t\x89\xC1\x82\xB3\x82\xEA\x82\xDC\x82\xB7)\n",
     u"\r\n\u51FA\u529B\u7528\u30D5\u30A1\u30A4\u30EB\u540D\u3092\u6307\u5B9A\u3057\u3066\u304F\u3060\u3055\u3044(\u81EA\u52D5\u7684\u306B.txt\u304C\u4ED8\u52A0\u3055\u308C\u307E\u3059)\r\n"};
// \nCSV の表として結合します。セルの中の改行はセルに残り、終わったファイルの列も空のまま残ります。\n
constexpr FixedText kCsvJoin =
    {"\nCSV \x82\xCC\x95\\\x82\xC6\x82\xB5\x82\xC4\x8C\x8B\x8D\x87\x82\xB5\x82\xDC\x82\xB7\x81" "B\x83Z\x83\x8B\x82\xCC\x92\x86\x82\xCC\x89\xFC\x8Ds\x82\xCD\x83Z\x83\x8B\x82\xC9\x8E" "c\x82\xE8\x81" "A\x8FI\x82\xED\x82\xC1\x82\xBD\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x97\xF1\x82\xE0\x8B\xF3\x82\xCC\x82\xDC\x82\xDC\x8E" "c\x82\xE8\x82\xDC\x82\xB7\x81" "B\n",
     u"\r\nCSV \u306E\u8868\u3068\u3057\u3066\u7D50\u5408\u3057\u307E\u3059\u3002\u30BB\u30EB\u306E\u4E2D\u306E\u6539\u884C\u306F\u30BB\u30EB\u306B\u6B8B\u308A\u3001\u7D42\u308F\u3063\u305F\u30D5\u30A1\u30A4\u30EB\u306E\u5217\u3082\u7A7A\u306E\u307E\u307E\u6B8B\u308A\u307E\u3059\u3002\r\n"};
// \n区切り記号を指定してください(, ; またはタブの1文字)。\n
constexpr FixedText kCsvDelimiterQuestion =
    {"\n\x8B\xE6\x90\xD8\x82\xE8\x8BL\x8D\x86\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2(, ; \x82\xDC\x82\xBD\x82\xCD\x83^\x83u\x82\xCC" "1\x95\xB6\x8E\x9A)\x81" "B\n",
     u"\r\n\u533A\u5207\u308A\u8A18\u53F7\u3092\u6307\u5B9A\u3057\u3066\u304F\u3060\u3055\u3044(, ; \u307E\u305F\u306F\u30BF\u30D6\u306E1\u6587\u5B57)\u3002\r\n"};
// \nCSV の区切り記号は , ; タブ のどれか1文字です。\n
constexpr FixedText kCsvDelimiterRefused =
    {"\nCSV \x82\xCC\x8B\xE6\x90\xD8\x82\xE8\x8BL\x8D\x86\x82\xCD , ; \x83^\x83u \x82\xCC\x82\xC7\x82\xEA\x82\xA9" "1\x95\xB6\x8E\x9A\x82\xC5\x82\xB7\x81" "B\n",
     u"\r\nCSV \u306E\u533A\u5207\u308A\u8A18\u53F7\u306F , ; \u30BF\u30D6 \u306E\u3069\u308C\u304B1\u6587\u5B57\u3067\u3059\u3002\r\n"};
// \n出力用ファイル名を指定してください(自動的に.csvが付加されます)\n
constexpr FixedText kCsvOutputNameQuestion =
    {"\n\x8Fo\x97\xCD\x97p\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2(\x8E\xA9\x93\xAE\x93I\x82\xC9.csv\x82\xAA\x95t\x89\xC1\x82\xB3\x82\xEA\x82\xDC\x82\xB7)\n",
     u"\r\n\u51FA\u529B\u7528\u30D5\u30A1\u30A4\u30EB\u540D\u3092\u6307\u5B9A\u3057\u3066\u304F\u3060\u3055\u3044(\u81EA\u52D5\u7684\u306B.csv\u304C\u4ED8\u52A0\u3055\u308C\u307E\u3059)\r\n"};
// \n入力ファイル %s は , 区切りの表として読みます。\n
constexpr ConsoleText kReadByCommas = {
    {"\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u5165\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xCD , \x8B\xE6\x90\xD8\x82\xE8\x82\xCC\x95\\\x82\xC6\x82\xB5\x82\xC4\x93\xC7\x82\xDD\x82\xDC\x82\xB7\x81" "B\n",
     u" \u306F , \u533A\u5207\u308A\u306E\u8868\u3068\u3057\u3066\u8AAD\u307F\u307E\u3059\u3002\r\n"}};
// \n入力ファイル %s は ; 区切りの表として読みます。\n
constexpr ConsoleText kReadBySemicolons = {
    {"\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u5165\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xCD ; \x8B\xE6\x90\xD8\x82\xE8\x82\xCC\x95\\\x82\xC6\x82\xB5\x82\xC4\x93\xC7\x82\xDD\x82\xDC\x82\xB7\x81" "B\n",
     u" \u306F ; \u533A\u5207\u308A\u306E\u8868\u3068\u3057\u3066\u8AAD\u307F\u307E\u3059\u3002\r\n"}};
// \n入力ファイル %s はタブ区切りの表として読みます。\n
constexpr ConsoleText kReadByTabs = {
    {"\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u5165\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xCD\x83^\x83u\x8B\xE6\x90\xD8\x82\xE8\x82\xCC\x95\\\x82\xC6\x82\xB5\x82\xC4\x93\xC7\x82\xDD\x82\xDC\x82\xB7\x81" "B\n",
     u" \u306F\u30BF\u30D6\u533A\u5207\u308A\u306E\u8868\u3068\u3057\u3066\u8AAD\u307F\u307E\u3059\u3002\r\n"}};
// \nMISS file open !!!      <EXIT>\n
constexpr FixedText kOpenFailure =
    {"\nMISS file open !!!      <EXIT>\n",
     u"\r\nMISS file open !!!      <EXIT>\r\n"};
// Memory allocation erorr !.\n
constexpr FixedText kAllocationFailure =
    {"Memory allocation erorr !.\n",
     u"Memory allocation erorr !.\r\n"};
// \n出力ファイル %s は入力ファイルと同じファイルです。\n
constexpr ConsoleText kOutputIsAnInput = {
    {"\n\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u51FA\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xCD\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x93\xAF\x82\xB6\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xB7\x81" "B\n",
     u" \u306F\u5165\u529B\u30D5\u30A1\u30A4\u30EB\u3068\u540C\u3058\u30D5\u30A1\u30A4\u30EB\u3067\u3059\u3002\r\n"}};
// \n出力ファイル %s を作成できません。\n
constexpr ConsoleText kOutputNotCreated = {
    {"\n\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u51FA\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xF0\x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B\n",
     u" \u3092\u4F5C\u6210\u3067\u304D\u307E\u305B\u3093\u3002\r\n"}};
// \n出力ファイル %s に書き込めません。\n
constexpr ConsoleText kOutputNotWritten = {
    {"\n\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u51FA\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81" "B\n",
     u" \u306B\u66F8\u304D\u8FBC\u3081\u307E\u305B\u3093\u3002\r\n"}};
// \n入力ファイル %s を読み込めません。\n
constexpr ConsoleText kInputNotRead = {
    {"\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u5165\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81" "B\n",
     u" \u3092\u8AAD\u307F\u8FBC\u3081\u307E\u305B\u3093\u3002\r\n"}};
// \n入力ファイル %s は Excel などのブックで、テキストではありません。\nExcel で開き、「名前を付けて保存」で CSV として保存したファイルを使ってください。\n
constexpr ConsoleText kInputIsWorkbook = {
    {"\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u5165\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xCD Excel \x82\xC8\x82\xC7\x82\xCC\x83u\x83" "b\x83N\x82\xC5\x81" "A\x83" "e\x83L\x83X\x83g\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B\nExcel \x82\xC5\x8AJ\x82\xAB\x81" "A\x81u\x96\xBC\x91O\x82\xF0\x95t\x82\xAF\x82\xC4\x95\xDB\x91\xB6\x81v\x82\xC5 CSV \x82\xC6\x82\xB5\x82\xC4\x95\xDB\x91\xB6\x82\xB5\x82\xBD\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x8Eg\x82\xC1\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B\n",
     u" \u306F Excel \u306A\u3069\u306E\u30D6\u30C3\u30AF\u3067\u3001\u30C6\u30AD\u30B9\u30C8\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002\r\nExcel \u3067\u958B\u304D\u3001\u300C\u540D\u524D\u3092\u4ED8\u3051\u3066\u4FDD\u5B58\u300D\u3067 CSV \u3068\u3057\u3066\u4FDD\u5B58\u3057\u305F\u30D5\u30A1\u30A4\u30EB\u3092\u4F7F\u3063\u3066\u304F\u3060\u3055\u3044\u3002\r\n"}};
// \n入力ファイル %s の \" が閉じていません。\n
constexpr ConsoleText kQuoteNotClosed = {
    {"\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u5165\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xCC \" \x82\xAA\x95\xC2\x82\xB6\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81" "B\n",
     u" \u306E \" \u304C\u9589\u3058\u3066\u3044\u307E\u305B\u3093\u3002\r\n"}};
// \" が開いた行 : %d 行目\n
constexpr ConsoleText kQuoteOpenedAt = {
    {"\" \x82\xAA\x8AJ\x82\xA2\x82\xBD\x8Ds : ",
     u"\" \u304C\u958B\u3044\u305F\u884C : "},
    {" \x8Ds\x96\xDA\n",
     u" \u884C\u76EE\r\n"}};
// \n区切り文字を変換できません。\n
constexpr FixedText kDelimiterNotConverted =
    {"\n\x8B\xE6\x90\xD8\x82\xE8\x95\xB6\x8E\x9A\x82\xF0\x95\xCF\x8A\xB7\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B\n",
     u"\r\n\u533A\u5207\u308A\u6587\u5B57\u3092\u5909\u63DB\u3067\u304D\u307E\u305B\u3093\u3002\r\n"};
// \n出力の文字コード : %s (BOM付き)\n
constexpr ConsoleText kOutputEncoding = {
    {"\n\x8Fo\x97\xCD\x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h : ",
     u"\r\n\u51FA\u529B\u306E\u6587\u5B57\u30B3\u30FC\u30C9 : "},
    {" (BOM\x95t\x82\xAB)\n",
     u" (BOM\u4ED8\u304D)\r\n"}};
// \n出力の文字コード : %s\n
constexpr ConsoleText kTableEncoding = {
    {"\n\x8Fo\x97\xCD\x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h : ",
     u"\r\n\u51FA\u529B\u306E\u6587\u5B57\u30B3\u30FC\u30C9 : "},
    {"\n",
     u"\r\n"}};
// \n次のファイルが残っています。不要なら削除してください。\n
constexpr FixedText kFileLeftBehind =
    {"\n\x8E\x9F\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8E" "c\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81" "B\x95s\x97v\x82\xC8\x82\xE7\x8D\xED\x8F\x9C\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B\n",
     u"\r\n\u6B21\u306E\u30D5\u30A1\u30A4\u30EB\u304C\u6B8B\u3063\u3066\u3044\u307E\u3059\u3002\u4E0D\u8981\u306A\u3089\u524A\u9664\u3057\u3066\u304F\u3060\u3055\u3044\u3002\r\n"};
// \n前からあったファイルの中身は、次のファイルに残っています。\n
constexpr FixedText kOldContentsIn =
    {"\n\x91O\x82\xA9\x82\xE7\x82\xA0\x82\xC1\x82\xBD\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x92\x86\x90g\x82\xCD\x81" "A\x8E\x9F\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xC9\x8E" "c\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81" "B\n",
     u"\r\n\u524D\u304B\u3089\u3042\u3063\u305F\u30D5\u30A1\u30A4\u30EB\u306E\u4E2D\u8EAB\u306F\u3001\u6B21\u306E\u30D5\u30A1\u30A4\u30EB\u306B\u6B8B\u3063\u3066\u3044\u307E\u3059\u3002\r\n"};
// \n出力ファイル %s に前のファイルのアクセス許可 (ACL) を引き継げなかったので、前より狭い許可にしました。\n
constexpr ConsoleText kAccessNarrowed = {
    {"\n\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u51FA\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xC9\x91O\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x83" "A\x83N\x83Z\x83X\x8B\x96\x89\xC2 (ACL) \x82\xF0\x88\xF8\x82\xAB\x8Cp\x82\xB0\x82\xC8\x82\xA9\x82\xC1\x82\xBD\x82\xCC\x82\xC5\x81" "A\x91O\x82\xE6\x82\xE8\x8B\xB7\x82\xA2\x8B\x96\x89\xC2\x82\xC9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\n",
     u" \u306B\u524D\u306E\u30D5\u30A1\u30A4\u30EB\u306E\u30A2\u30AF\u30BB\u30B9\u8A31\u53EF (ACL) \u3092\u5F15\u304D\u7D99\u3052\u306A\u304B\u3063\u305F\u306E\u3067\u3001\u524D\u3088\u308A\u72ED\u3044\u8A31\u53EF\u306B\u3057\u307E\u3057\u305F\u3002\r\n"}};
// \n入力ファイル %s に、出力の文字コードで書けない文字がありました。出力ファイルは作りません。\n
constexpr ConsoleText kCharactersLost = {
    {"\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B ",
     u"\r\n\u5165\u529B\u30D5\u30A1\u30A4\u30EB "},
    {" \x82\xC9\x81" "A\x8Fo\x97\xCD\x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h\x82\xC5\x8F\x91\x82\xAF\x82\xC8\x82\xA2\x95\xB6\x8E\x9A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB5\x82\xBD\x81" "B\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCD\x8D\xEC\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B\n",
     u" \u306B\u3001\u51FA\u529B\u306E\u6587\u5B57\u30B3\u30FC\u30C9\u3067\u66F8\u3051\u306A\u3044\u6587\u5B57\u304C\u3042\u308A\u307E\u3057\u305F\u3002\u51FA\u529B\u30D5\u30A1\u30A4\u30EB\u306F\u4F5C\u308A\u307E\u305B\u3093\u3002\r\n"}};
// 書けない文字 : %d 文字\n
constexpr ConsoleText kCharactersLostCount = {
    {"\x8F\x91\x82\xAF\x82\xC8\x82\xA2\x95\xB6\x8E\x9A : ",
     u"\u66F8\u3051\u306A\u3044\u6587\u5B57 : "},
    {" \x95\xB6\x8E\x9A\n",
     u" \u6587\u5B57\r\n"}};
// 最初の文字がある行 : %d 行目\n
constexpr ConsoleText kCharactersLostLine = {
    {"\x8D\xC5\x8F\x89\x82\xCC\x95\xB6\x8E\x9A\x82\xAA\x82\xA0\x82\xE9\x8Ds : ",
     u"\u6700\u521D\u306E\u6587\u5B57\u304C\u3042\u308B\u884C : "},
    {" \x8Ds\x96\xDA\n",
     u" \u884C\u76EE\r\n"}};
// \nメモ帳を閉じると自動的に\nこのプログラムも終了します。\n
constexpr FixedText kViewerAnnouncement =
    {"\n\x83\x81\x83\x82\x92\xA0\x82\xF0\x95\xC2\x82\xB6\x82\xE9\x82\xC6\x8E\xA9\x93\xAE\x93I\x82\xC9\n\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xE0\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81" "B\n",
     u"\r\n\u30E1\u30E2\u5E33\u3092\u9589\u3058\u308B\u3068\u81EA\u52D5\u7684\u306B\r\n\u3053\u306E\u30D7\u30ED\u30B0\u30E9\u30E0\u3082\u7D42\u4E86\u3057\u307E\u3059\u3002\r\n"};
// %s : 
constexpr ConsoleText kInputReason = {
    {"",
     u""},
    {" : ",
     u" : "}};
// 理由 : 
constexpr FixedText kReason =
    {"\x97\x9D\x97R : ",
     u"\u7406\u7531 : "};
// エラー番号 %s
constexpr ConsoleText kReasonCode = {
    {"\x83G\x83\x89\x81[\x94\xD4\x8D\x86 ",
     u"\u30A8\u30E9\u30FC\u756A\u53F7 "},
    {"",
     u""}};
// フォルダーです。
constexpr FixedText kReasonFolder =
    {"\x83t\x83H\x83\x8B\x83_\x81[\x82\xC5\x82\xB7\x81" "B",
     u"\u30D5\u30A9\u30EB\u30C0\u30FC\u3067\u3059\u3002"};
// 通常のファイルではありません。
constexpr FixedText kReasonNoPlainFile =
    {"\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B",
     u"\u901A\u5E38\u306E\u30D5\u30A1\u30A4\u30EB\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002"};
// 使い方 : sidejoin [--csv] [--] ファイル1 ファイル2 ...\n2つ以上 (99まで) のテキストファイルを横向きに結合します。\n区切り文字と出力ファイル名は、起動したあとで入力します。\n\n  --csv      CSV の表として結合します (プログラム名に csv を含むときも同じです)。\n  --         オプションの終わりです。後ろは - で始まってもファイル名です。\n  --help     この説明を表示して終了します。\n  --version  バージョンを表示して終了します。\n
constexpr FixedText kCommandHelp =
    {"\x8Eg\x82\xA2\x95\xFB : sidejoin [--csv] [--] \x83t\x83@\x83" "C\x83\x8B" "1 \x83t\x83@\x83" "C\x83\x8B" "2 ...\n2\x82\xC2\x88\xC8\x8F\xE3 (99\x82\xDC\x82\xC5) \x82\xCC\x83" "e\x83L\x83X\x83g\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x89\xA1\x8C\xFC\x82\xAB\x82\xC9\x8C\x8B\x8D\x87\x82\xB5\x82\xDC\x82\xB7\x81" "B\n\x8B\xE6\x90\xD8\x82\xE8\x95\xB6\x8E\x9A\x82\xC6\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xCD\x81" "A\x8BN\x93\xAE\x82\xB5\x82\xBD\x82\xA0\x82\xC6\x82\xC5\x93\xFC\x97\xCD\x82\xB5\x82\xDC\x82\xB7\x81" "B\n\n  --csv      CSV \x82\xCC\x95\\\x82\xC6\x82\xB5\x82\xC4\x8C\x8B\x8D\x87\x82\xB5\x82\xDC\x82\xB7 (\x83v\x83\x8D\x83O\x83\x89\x83\x80\x96\xBC\x82\xC9 csv \x82\xF0\x8A\xDC\x82\xDE\x82\xC6\x82\xAB\x82\xE0\x93\xAF\x82\xB6\x82\xC5\x82\xB7)\x81" "B\n  --         \x83I\x83v\x83V\x83\x87\x83\x93\x82\xCC\x8FI\x82\xED\x82\xE8\x82\xC5\x82\xB7\x81" "B\x8C\xE3\x82\xEB\x82\xCD - \x82\xC5\x8En\x82\xDC\x82\xC1\x82\xC4\x82\xE0\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xC5\x82\xB7\x81" "B\n  --help     \x82\xB1\x82\xCC\x90\xE0\x96\xBE\x82\xF0\x95\\\x8E\xA6\x82\xB5\x82\xC4\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81" "B\n  --version  \x83o\x81[\x83W\x83\x87\x83\x93\x82\xF0\x95\\\x8E\xA6\x82\xB5\x82\xC4\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81" "B\n",
     u"\u4F7F\u3044\u65B9 : sidejoin [--csv] [--] \u30D5\u30A1\u30A4\u30EB1 \u30D5\u30A1\u30A4\u30EB2 ...\r\n2\u3064\u4EE5\u4E0A (99\u307E\u3067) \u306E\u30C6\u30AD\u30B9\u30C8\u30D5\u30A1\u30A4\u30EB\u3092\u6A2A\u5411\u304D\u306B\u7D50\u5408\u3057\u307E\u3059\u3002\r\n\u533A\u5207\u308A\u6587\u5B57\u3068\u51FA\u529B\u30D5\u30A1\u30A4\u30EB\u540D\u306F\u3001\u8D77\u52D5\u3057\u305F\u3042\u3068\u3067\u5165\u529B\u3057\u307E\u3059\u3002\r\n\r\n  --csv      CSV \u306E\u8868\u3068\u3057\u3066\u7D50\u5408\u3057\u307E\u3059 (\u30D7\u30ED\u30B0\u30E9\u30E0\u540D\u306B csv \u3092\u542B\u3080\u3068\u304D\u3082\u540C\u3058\u3067\u3059)\u3002\r\n  --         \u30AA\u30D7\u30B7\u30E7\u30F3\u306E\u7D42\u308F\u308A\u3067\u3059\u3002\u5F8C\u308D\u306F - \u3067\u59CB\u307E\u3063\u3066\u3082\u30D5\u30A1\u30A4\u30EB\u540D\u3067\u3059\u3002\r\n  --help     \u3053\u306E\u8AAC\u660E\u3092\u8868\u793A\u3057\u3066\u7D42\u4E86\u3057\u307E\u3059\u3002\r\n  --version  \u30D0\u30FC\u30B8\u30E7\u30F3\u3092\u8868\u793A\u3057\u3066\u7D42\u4E86\u3057\u307E\u3059\u3002\r\n"};
// sidejoin %s\n
constexpr ConsoleText kVersionLine = {
    {"sidejoin ",
     u"sidejoin "},
    {"\n",
     u"\r\n"}};
// sidejoin: 知らないオプションです : %s\n
constexpr ConsoleText kUnknownOption = {
    {"sidejoin: \x92m\x82\xE7\x82\xC8\x82\xA2\x83I\x83v\x83V\x83\x87\x83\x93\x82\xC5\x82\xB7 : ",
     u"sidejoin: \u77E5\u3089\u306A\u3044\u30AA\u30D7\u30B7\u30E7\u30F3\u3067\u3059 : "},
    {"\n",
     u"\r\n"}};
// 詳しくは sidejoin --help を実行してください。\n
constexpr FixedText kHelpHint =
    {"\x8F\xDA\x82\xB5\x82\xAD\x82\xCD sidejoin --help \x82\xF0\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B\n",
     u"\u8A73\u3057\u304F\u306F sidejoin --help \u3092\u5B9F\u884C\u3057\u3066\u304F\u3060\u3055\u3044\u3002\r\n"};
