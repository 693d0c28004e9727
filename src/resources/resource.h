// Resource and control IDs, used everywhere instead of numbers.
#pragma once

// Templates, menus, strings, icons.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_TAGEDITOR_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128; // icon
inline constexpr int IDR_FILE_MENU = 135;
inline constexpr int IDD_CUSTOM_FORMAT = 140;
inline constexpr int IDD_OPEN_PANEL = 146;
inline constexpr int IDD_LOOKUP = 150;
inline constexpr int IDD_COVER_ART = 160;
inline constexpr int IDD_TABLE = 152;

inline constexpr int IDC_STATIC = -1;
inline constexpr unsigned IDM_ABOUTBOX = 0x0010; // system menu command

// Main window (template 102).
inline constexpr int IDC_TITLE = 1000;
inline constexpr int IDC_ARTIST = 1001;
inline constexpr int IDC_ALBUM = 1002;
inline constexpr int IDC_YEAR = 1003;
inline constexpr int IDC_GENRE = 1004;
inline constexpr int IDC_COMMENT = 1005;
inline constexpr int IDC_TRACK = 1006;
inline constexpr int IDC_PATH = 1008;
inline constexpr int IDC_TAG_GROUP = 1012;
inline constexpr int IDC_AUDIO_GROUP = 1015;
inline constexpr int IDC_FORMAT_GROUP = 1016;
inline constexpr int IDC_LABEL_GENRE = 1017;
inline constexpr int IDC_LABEL_TITLE = 1018;
inline constexpr int IDC_LABEL_ARTIST = 1019;
inline constexpr int IDC_LABEL_ALBUM = 1021;
inline constexpr int IDC_LABEL_YEAR = 1022;
inline constexpr int IDC_LABEL_COMMENT = 1023;
inline constexpr int IDC_CHECK_TITLE = 1024;
inline constexpr int IDC_CHECK_ARTIST = 1025;
inline constexpr int IDC_CHECK_ALBUM = 1026;
inline constexpr int IDC_CHECK_YEAR = 1027;
inline constexpr int IDC_CHECK_GENRE = 1028;
inline constexpr int IDC_CHECK_COMMENT = 1029;
inline constexpr int IDC_CHECK_TRACK = 1030;
inline constexpr int IDC_CUSTOM_FORMAT = 1031;
inline constexpr int IDC_FORMAT = 1032;
inline constexpr int IDC_FORMAT_OPTIONS = 1033;
inline constexpr int IDC_LABEL_TRACK = 1034;
inline constexpr int IDC_LABEL_SIZE = 1036;
inline constexpr int IDC_LABEL_LENGTH = 1037;
inline constexpr int IDC_INFO_MPEG = 1038;
inline constexpr int IDC_LABEL_BITRATE = 1039;
inline constexpr int IDC_LABEL_FREQUENCY = 1040;
inline constexpr int IDC_LABEL_CRC = 1041;
inline constexpr int IDC_LABEL_COPYRIGHT = 1042;
inline constexpr int IDC_FILE_LIST = 1043;
inline constexpr int IDC_LABEL_ORIGINAL = 1044;
inline constexpr int IDC_PROGRESS = 1045;
inline constexpr int IDC_LABEL_EMPHASIS = 1046;
inline constexpr int IDC_LABEL_MODE = 1047;
inline constexpr int IDC_INFO_SIZE = 1048;
inline constexpr int IDC_ABOUT = 1049;
inline constexpr int IDC_INFO_BITRATE = 1050;
inline constexpr int IDC_EXIT = 1051;
inline constexpr int IDC_WRITE_TAGS = 1052;
inline constexpr int IDC_INFO_CRC = 1053;
inline constexpr int IDC_INFO_LENGTH = 1054;
inline constexpr int IDC_INFO_FREQUENCY = 1055;
inline constexpr int IDC_INFO_COPYRIGHT = 1056;
inline constexpr int IDC_INFO_ORIGINAL = 1057;
inline constexpr int IDC_INFO_MODE = 1058;
inline constexpr int IDC_INFO_EMPHASIS = 1059;
inline constexpr int IDC_EMPTY_FIELDS = 1061;
inline constexpr int IDC_REMOVE_TAGS = 1062;
inline constexpr int IDC_REFRESH_LIST = 1063;
inline constexpr int IDC_DIRECTORY = 1065;
inline constexpr int IDC_STATUS = 1067;
inline constexpr int IDC_PERCENT = 1068;
inline constexpr int IDC_RENAME_FILES = 1069;
inline constexpr int IDC_CORRECT_CASE = 1070;
inline constexpr int IDC_CLEAN_FILENAMES = 1071;

// Folder chooser panel (template 146).
inline constexpr int IDC_FOLDER_PATH = 1009;
inline constexpr int IDC_RECURSE = 1022;

// Custom Format dialog (template 140).
inline constexpr int IDC_CF_LEADING_ZEROS = 1010;
inline constexpr int IDC_CF_APPEND_BITRATE = 1011;
inline constexpr int IDC_CF_APPEND_MODE = 1012;
inline constexpr int IDC_CF_MOVE_UP = 1049;
inline constexpr int IDC_CF_ARTIST = 1053;
inline constexpr int IDC_CF_TITLE = 1054;
inline constexpr int IDC_CF_ALBUM = 1055;
inline constexpr int IDC_CF_YEAR = 1056;
inline constexpr int IDC_CF_COMMENT = 1057;
inline constexpr int IDC_CF_TRACK = 1058;
inline constexpr int IDC_CF_FORMAT = 1059;
inline constexpr int IDC_CF_SEPARATOR = 1060;
inline constexpr int IDC_CF_MOVE_DOWN = 1061;
inline constexpr int IDC_CF_SELECT_ALL = 1062;
inline constexpr int IDC_CF_REMOVE_ALL = 1063;
inline constexpr int IDC_CF_TOKENS = 1066;

// Look Up Online dialog (template 150).
inline constexpr int IDC_LU_ARTIST = 1300;
inline constexpr int IDC_LU_ALBUM = 1301;
inline constexpr int IDC_LU_SEARCH = 1302;
inline constexpr int IDC_LU_SERVER = 1303;
inline constexpr int IDC_LU_FILES = 1304;
inline constexpr int IDC_LU_CANDIDATES = 1305;
inline constexpr int IDC_LU_PREVIEW = 1306;
inline constexpr int IDC_LU_WRITE_FILE = 1307;
inline constexpr int IDC_LU_TRACK = 1308;
inline constexpr int IDC_LU_STATUS = 1309;

// Cover Art dialog (template 160).
inline constexpr int IDC_CA_FILE = 1400;
inline constexpr int IDC_CA_PICTURES = 1401;
inline constexpr int IDC_CA_IMAGE = 1402;
inline constexpr int IDC_CA_TYPE = 1403;
inline constexpr int IDC_CA_DESCRIPTION = 1404;
inline constexpr int IDC_CA_ADD = 1405;
inline constexpr int IDC_CA_EXTRACT = 1406;
inline constexpr int IDC_CA_REMOVE = 1407;
inline constexpr int IDC_CA_REMOVE_ALL = 1408;
// The table dialog of Undo History and the previews (template 152).
inline constexpr int IDC_TABLE_LIST = 1320;
inline constexpr int IDC_TABLE_NOTE = 1321;

// Popup menu 135, submenu "File".
inline constexpr int ID_FILE_PLAY = 32782;
inline constexpr int ID_FILE_WRITE_TAGS = 32786;
inline constexpr int ID_FILE_RENAME_FILES = 32787;
inline constexpr int ID_FILE_REMOVE_TAGS = 32788;
inline constexpr int ID_FILE_CLEAN_FILENAMES = 32789;
inline constexpr int ID_FILE_OPEN_DIRECTORY = 32790;
inline constexpr int ID_FILE_REFRESH_LIST = 32792;
inline constexpr int ID_FILE_ENQUEUE = 32793;
inline constexpr int ID_FILE_SELECT_ALL = 32794;
inline constexpr int ID_FILE_UNDO = 32795;
inline constexpr int ID_FILE_COVER_ART = 32800;
inline constexpr int ID_FILE_LOOKUP = 32810;
inline constexpr int ID_FILE_REDO = 32796;
inline constexpr int ID_FILE_UNDO_HISTORY = 32797;
inline constexpr int ID_FILE_PREVIEW_RENAME = 32798;
inline constexpr int ID_FILE_PREVIEW_TAGS = 32799;
