"""The program's console texts as the user sees them, and their exact bytes."""

ECHO = "\nＤ＆Ｄされたファイル名 : "
USAGE = ("\n\n\n\nこのプログラムはプログラムファイルにドラッグ＆ドロップする事によって動作します。\t\t \n"
         "２つ以上のファイルを横向きに結合します。\nEnterで終了します。\n")
DELIMITER_QUESTION = "\n区切り文字を指定してください(10文字以下で)。なければべたっとくっつけます。\n"
NAME_QUESTION = "\n出力用ファイル名を指定してください(自動的に.txtが付加されます)\n"
OPEN_FAILURE = "\nMISS file open !!!      <EXIT>\n"
ALLOCATION_FAILURE = "Memory allocation erorr !.\n"
VIEWER = "\nメモ帳を閉じると自動的に\nこのプログラムも終了します。\n"
OUTPUT_IS_INPUT = ("\n出力ファイル ", " は入力ファイルと同じファイルです。\n")
OUTPUT_NOT_CREATED = ("\n出力ファイル ", " を作成できません。\n")
OUTPUT_NOT_WRITTEN = ("\n出力ファイル ", " に書き込めません。\n")
INPUT_NOT_READ = ("\n入力ファイル ", " を読み込めません。\n")


def sjis(*parts):
    """Console bytes: texts in Shift-JIS, bytes as they are, every LF as CR LF."""
    out = b""
    for part in parts:
        out += part.encode("cp932") if isinstance(part, str) else part
    return out.replace(b"\n", b"\r\n")


def about(message, name):
    """A message about one file, with its name as bytes."""
    return sjis(message[0], name, message[1])


def echo(*names):
    return b"".join(sjis(ECHO, name) for name in names)
