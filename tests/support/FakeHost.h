#pragma once
// A window stand-in for the link object: field texts, and the boxes it was shown.

#include "Aldl.h"

#include <string>
#include <vector>

struct FakeHost : IAldlHost {
    std::string msgId = "$F4";
    std::string baseLen = "$56";
    AldlPortSettings port{"1", "8192", "None", "8", "1", "20", "10", "50"};
    std::vector<std::string> messages;     // plain boxes shown
    std::vector<std::string> questions;    // caption + "|" + text of each question
    bool answerYes = true;

    std::string MsgIdText() override { return msgId; }
    std::string BaseLenText() override { return baseLen; }
    AldlPortSettings PortSettings() override { return port; }
    void ShowMessage(const std::string &text) override { messages.push_back(text); }
    bool AskYesNo(const std::string &caption, const std::string &text) override
    {
        questions.push_back(caption + "|" + text);
        return answerYes;
    }
};
