// A grid model with a scripted owner and stand-in editors, for the model's tests.
#pragma once

#include "FListModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Stands in for the view: records editors instead of making windows, and ends the open editor
// when the grid takes the keyboard focus, as a real editor does when it loses it.
class TestGrid : public CFListModel {
public:
    struct Editor {
        FLEditorRequest req;
        std::string text;
        FLData data = 0;
        bool alive = true;
    };

    TestGrid()
    {
        SetLineHeight(16);
        SetViewport(400, 200);
        SetControlId(1001);
        SetNotifyHandler([this](FL_NOTIFYINFO& n) {
            FL_NOTIFYINFO seen = n;
            int reply = 0;
            if (auto it = onNotify.find(n.hdr.code); it != onNotify.end()) reply = it->second(n);
            else if (auto r = replies.find(n.hdr.code); r != replies.end()) reply = r->second;
            log.push_back(seen);
            return reply;
        });
    }

    // The editor that is open now, or null.
    Editor* Current() { return current; }

    // What an editor does when it ends: hands its end record to the grid and, unless told to
    // stay, goes away.
    int End(int key)
    {
        Editor* e = current;
        if (!e) return -1;
        FL_EDITRESULT r;
        r.hdr = {this, e->req.id, fl::kEditEnded};
        r.text = e->text;
        r.data = e->data;
        r.row = e->req.row;
        r.column = e->req.column;
        r.key = key;
        const int reply = ProcessEditAction(fl::kEditEnded, key, &r);
        if (!(reply & fl::kReplyKeepEditor)) {
            e->alive = false;
            if (current == e) current = nullptr;
        }
        return reply;
    }

    std::vector<int> Codes() const
    {
        std::vector<int> c;
        for (const auto& n : log) c.push_back(n.hdr.code);
        return c;
    }

    std::vector<FL_NOTIFYINFO> log;
    std::map<int, int> replies;
    std::map<int, std::function<int(FL_NOTIFYINFO&)>> onNotify;
    unsigned modifiers = 0;
    std::vector<std::unique_ptr<Editor>> editors;
    int destroyed = 0;

protected:
    unsigned KeyModifiers() const override { return modifiers; }
    bool CreateEditor(const FLEditorRequest& req) override
    {
        auto e = std::make_unique<Editor>();
        e->req = req;
        e->text = req.text;
        e->data = req.value;
        current = e.get();
        editors.push_back(std::move(e));
        return true;
    }
    void DestroyEditor() override
    {
        ++destroyed;
        if (current) current->alive = false;
        current = nullptr;
    }
    void TakeFocus() override
    {
        if (current && current->alive) End(fl::kKeyEnter);
    }

private:
    Editor* current = nullptr;
};

// Three columns and a few rows under the root.
inline std::vector<FLHandle> FillRows(CFListModel& g, const std::vector<std::string>& texts, int columns = 3)
{
    for (int c = g.GetColumnCount(); c < columns; ++c) g.InsertColumn(-1, "H" + std::to_string(c), 100);
    std::vector<FLHandle> rows;
    for (const auto& t : texts) rows.push_back(g.InsertRow(fl::kRoot, fl::kAppend, t));
    return rows;
}
