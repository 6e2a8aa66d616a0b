// Pictures of the report: a loaded picture drawn stretched, the picture report object and the
// framed thermocouple-location block.
#pragma once

#include "Generator/Picture.h"
#include "Generator/Shapes.h"
#include "Generator/TextObjects.h"

#include <string>

namespace Generator {

class CPicture {
public:
    CPicture() = default;
    virtual ~CPicture();
    CPicture(const CPicture&) = default;
    CPicture& operator=(const CPicture&) = default;

    // 1 loaded, 0 not (error text set, size 0 x 0, path empty).
    int LoadFromFile(const std::string& path);
    int LoadFromBuffer(const void* data, int length);
    // The whole picture stretched into the device rectangle; 1 drawn, 0 not.
    int Draw(DeviceContext* dc, int left, int top, int right, int bottom) const;
    void FreePictureData();

    int GetWidth() const { return width_; }    // pixels at 96 per inch
    int GetHeight() const { return height_; }  // pixels at 96 per inch
    int GetSize() const { return size_; }      // bytes of the loaded file
    const std::string& GetErrorText() const { return errorText_; }
    // The system's error number of the last load from a file that could not be opened or read;
    // 0 when it was read (and then decoded or not).
    int GetError() const { return error_; }
    const std::string& GetPath() const { return path_; }

private:
    Picture picture_;
    int height_ = 0;
    int size_ = 0;
    int width_ = 0;
    std::string errorText_;
    std::string path_;
    int error_ = 0;
};

// Tells the page document of a picture that `path` names but that did not load into `picture`;
// an empty path names none.
void NoteIfUnread(CRepDocument& document, const std::string& path, const CPicture& picture);

class CPictureBox : public CRepObject {
public:
    void DrawContent(DeviceContext* dc) override;
    int LoadPicture(const std::string& path) { return picture_.LoadFromFile(path); }
    // Width and height in pixels at 96 per inch; both 0 without a picture.
    void GetPictureSize(int* size) const;
    const CPicture& GetPicture() const { return picture_; }

private:
    CPicture picture_;
};

// The location page's block: a title bar, the appliance picture centred in the area below it,
// and a caption and a note in a row underneath, all framed.
class CThermocoupleLocations : public CRepObject {
public:
    CThermocoupleLocations();

    void DrawContent(DeviceContext* dc) override;
    // Ignored unless width and height are above 0; the picture gets what title and note leave,
    // or all three a third when they leave nothing.
    void SetRect(double x, double y, double width, double height) override;

    void SetTitle(const std::string& s) { title_ = s; }
    void SetTitleStyle(const TextStyle& s) { titleStyle_ = s; }
    void SetNoteCaption(const std::string& s) { caption_ = s; }
    void SetCaptionStyle(const TextStyle& s) { captionStyle_ = s; }
    void SetNoteText(const std::string& s) { note_ = s; }
    void SetNoteStyle(const TextStyle& s) { noteStyle_ = s; }
    void SetBackColor(COLORREF c) { backColor_ = c; }
    // Heights are taken only when above 0; the block's height follows.
    void SetTitleHeight(double mm);
    void SetPictureHeight(double mm);
    void SetNoteHeight(double mm);
    // Grows the note row to hold its wrapped note and caption, taking the room from the picture,
    // which keeps at least half its height; the block keeps its height, so nothing placed below
    // it moves. A note taller still is drawn smaller so that it stays in its row.
    void FitNoteToText();
    int LoadPicture(const std::string& path) { return picture_.LoadPicture(path); }
    const CPicture& GetPicture() const { return picture_.GetPicture(); }

    double GetTitleHeight() const { return titleHeight_; }
    double GetPictureHeight() const { return pictureHeight_; }
    double GetNoteHeight() const { return noteHeight_; }
    // Where the picture is drawn (mm), or a zero rectangle without a picture.
    RepRect PictureRect() const;

private:
    void UpdateHeight() { rect_.height = titleHeight_ + pictureHeight_ + noteHeight_; }
    void DrawTextPart(DeviceContext* dc, const RepRect& r, const std::string& text, const TextStyle& style,
                      bool shrinkToFit = false) const;

    std::string title_;
    double titleHeight_ = 5;
    TextStyle titleStyle_;
    double pictureHeight_ = 10;
    CPictureBox picture_;
    std::string caption_;
    std::string note_;
    double noteHeight_ = 5;
    double captionWidth_ = 20;
    TextStyle captionStyle_;
    TextStyle noteStyle_;
    COLORREF backColor_ = 0xFFFFFF;
    COLORREF frameColor_ = 0;
};

}  // namespace Generator
