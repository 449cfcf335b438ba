#include "window/form1.h"

void Form1::b_startsize_Click() {}
void Form1::trackBar_sizebinary_Scroll() {}
void Form1::b_check_Click() {}
void Form1::b_setsize_Click() {}
void Form1::cb_usebinval_CheckedChanged() {}
