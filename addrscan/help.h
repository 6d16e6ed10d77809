// What addrscan --help shows: the text of addrscan/help.txt, compiled in;
// and what -h shows: its summary, addrscan/summary.txt.
#pragma once

extern const char ADDRSCAN_HELP[];
extern const char ADDRSCAN_SUMMARY[];
