#include "window/form1.h"

void Form1::b_set_boxarea_Click() {}
void Form1::pictureBox_MouseDown(int, int, Qt::MouseButton) {}
void Form1::pictureBox_MouseMove(int, int, Qt::MouseButtons) {}
void Form1::pictureBox_MouseUp(int, int, Qt::MouseButton) {}
void Form1::cb_zoomin_CheckedChanged() {}
void Form1::textBox_boxarea_width_PreviewKeyDown(int) {}
void Form1::textBox_boxarea_height_PreviewKeyDown(int) {}
