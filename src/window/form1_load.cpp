#include "window/form1.h"

void Form1::b_loadvideofile_Click() {}
