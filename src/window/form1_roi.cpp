#include "window/form1.h"

void Form1::b_addROI_Click() {}
void Form1::textBox_roi_ltx_PreviewKeyDown(int) {}
void Form1::textBox_roi_lty_PreviewKeyDown(int) {}
void Form1::textBox_roi_width_PreviewKeyDown(int) {}
void Form1::textBox_roi_height_PreviewKeyDown(int) {}
void Form1::comboBox_ROI_SelectedValueChanged() {}
void Form1::b_clearroi_Click() {}
void Form1::rb_roitop_CheckedChanged() {}
void Form1::rb_roibottom_CheckedChanged() {}
void Form1::rb_roiright_CheckedChanged() {}
void Form1::rb_roileft_CheckedChanged() {}
void Form1::tb_roiangle_TextChanged() {}
void Form1::comboBox_roianal_SelectedIndexChanged() {}
void Form1::b_execanal_Click() {}
void Form1::b_save_roianal_Click() {}
void Form1::b_anal_result_to_clip_Click() {}
void Form1::roiPress(int, int) {}
void Form1::roiRelease() {}
