#pragma once

#include <vector>

// One control's text in both languages, as the language switch sets it.
struct LanguageText {
    const char* name;
    const char* japanese;
    const char* english;
};

const std::vector<LanguageText>& languageTexts();
