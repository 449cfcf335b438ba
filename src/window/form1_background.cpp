#include "window/form1.h"

void Form1::b_1stimage_Click() {}
void Form1::b_2ndimage_Click() {}
void Form1::b_3rdimage_Click() {}
void Form1::b_createbackground_Click() {}
void Form1::b_showbackground_Click() {}
void Form1::b_savebcgdimage_Click() {}
void Form1::b_loadbackground_Click() {}
