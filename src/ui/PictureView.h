#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <QWidget>

// The show window's picture control. Draws its picture scaled to its own rectangle (pixel
// for pixel when the picture carries the screen's ratio and has the control's size), or the
// "No Image File!!" notice laid out on a canvas the size of the display area and scaled to
// the control, so the text stands centred however large the control is.
class PictureView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

    void setNotice(const QString &text, const QSize &canvas);
    bool showsNotice() const { return m_notice; }

    // Arial Black, 40 points, black weight; fontconfig substitutes when it is missing.
    static QFont noticeFont();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    bool m_notice = false;
    QString m_noticeText;
    QSize m_canvas;
};
