#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <QWidget>

// The show window's picture control. Draws its picture scaled to its own rectangle (pixel
// for pixel when the picture carries the screen's ratio and has the control's size), or the
// "No Image File!!" notice laid out on a canvas the size of the display area and scaled to
// the control, so the text stands centred however large the control is. Under the notice may
// stand a smaller line that says more (which folder held nothing, what to do about it).
class PictureView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

    // `detail`, when given, is drawn centred under `text`; a "%1" in it stands for `folder`,
    // which is shortened in its middle when the line would be wider than the canvas.
    void setNotice(const QString &text, const QSize &canvas, const QString &detail = QString(),
                   const QString &folder = QString());
    bool showsNotice() const { return m_notice; }
    // The notice's own words; empty when there is none.
    QString noticeText() const { return m_notice ? m_noticeText : QString(); }
    // The line under the notice as it is drawn; empty when there is none.
    QString noticeDetailLine() const;

    // Arial Black, 40 points, black weight; fontconfig substitutes when it is missing.
    static QFont noticeFont();
    // The line under it: the control's own font, larger than body text, far smaller than the
    // notice.
    QFont noticeDetailFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    bool m_notice = false;
    QString m_noticeText;
    QString m_noticeDetail;
    QString m_noticeFolder;
    QSize m_canvas;
};
