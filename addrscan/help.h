// What addrscan --help shows: the text of addrscan/help.txt, compiled in.
#pragma once

extern const char ADDRSCAN_HELP[];
