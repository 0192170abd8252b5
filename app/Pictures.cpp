/*
 * Draws the icons as vector shapes on a 32 by 32 design square, which Draw() scales to each pixmap
 * size. Button glyphs are put together from shared shapes and rendered by TwoStateIcon() in an
 * enabled and a disabled form, while the program icon has one form in four sizes. Shapes take
 * their colours through Tint(), so one drawing serves both states.
 */
#include "Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace app {

namespace {

using Drawing = std::function<void(QPainter&, bool enabled)>;

// The disabled form keeps the brightness but drops the hue: the folder's fill (240, 196, 80)
// becomes grey 193. The alpha is always replaced by 150, even for a colour that was already
// translucent.
QColor Tint(const QColor& colour, bool enabled) {
  if (enabled) return colour;
  const int grey = qGray(colour.rgb());
  return QColor(grey, grey, grey, 150);
}

QPixmap Draw(int size, const Drawing& drawing, bool enabled) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // At size 16 the factor is 0.5, so drawings never need to know the pixel size. The painter is
  // new for each pixmap, which is why a drawing may leave its own scale and translation behind.
  painter.scale(size / 32.0, size / 32.0);
  drawing(painter, enabled);
  return pixmap;
}

QIcon TwoStateIcon(const Drawing& drawing) {
  QIcon icon;
  for (int size : {16, 32}) {
    icon.addPixmap(Draw(size, drawing, true), QIcon::Normal);
    icon.addPixmap(Draw(size, drawing, false), QIcon::Disabled);
  }
  return icon;
}

void Folder(QPainter& p, bool enabled) {
  p.setPen(QPen(Tint(QColor(150, 110, 20), enabled), 1.5));
  p.setBrush(Tint(QColor(240, 196, 80), enabled));
  QPainterPath path;
  path.moveTo(3, 8);
  path.lineTo(12, 8);
  path.lineTo(15, 11);
  path.lineTo(29, 11);
  path.lineTo(29, 27);
  path.lineTo(3, 27);
  path.closeSubpath();
  p.drawPath(path);
}

void Magnifier(QPainter& p, bool enabled) {
  p.setPen(QPen(Tint(QColor(40, 60, 110), enabled), 3));
  p.setBrush(Tint(QColor(200, 225, 255, 200), enabled));
  p.drawEllipse(QPointF(19, 18), 6, 6);
  p.drawLine(QPointF(23.5, 22.5), QPointF(29, 28));
}

void Arrow(QPainter& p, bool enabled, const QColor& colour, bool down) {
  p.setPen(Qt::NoPen);
  p.setBrush(Tint(colour, enabled));
  QPolygonF arrow;
  if (down)
    arrow << QPointF(12, 4) << QPointF(20, 4) << QPointF(20, 14) << QPointF(26, 14) << QPointF(16, 26)
          << QPointF(6, 14) << QPointF(12, 14);
  else
    arrow << QPointF(4, 12) << QPointF(16, 12) << QPointF(16, 5) << QPointF(28, 16) << QPointF(16, 27)
          << QPointF(16, 20) << QPointF(4, 20);
  p.drawPolygon(arrow);
}

void Document(QPainter& p, bool enabled) {
  p.setPen(QPen(Tint(QColor(90, 90, 90), enabled), 1.5));
  p.setBrush(Tint(QColor(250, 250, 250), enabled));
  p.drawRect(QRectF(6, 3, 20, 26));
  p.setPen(QPen(Tint(QColor(120, 140, 170), enabled), 1.5));
  // Gives four text lines, at y 9, 13, 17 and 21.
  for (int y = 9; y <= 23; y += 4) p.drawLine(QPointF(10, y), QPointF(22, y));
}

void Choose(QPainter& p, bool enabled) {
  // Order matters here and in the glyphs below: what is drawn later covers what is already there.
  Folder(p, enabled);
  Magnifier(p, enabled);
}

void Open(QPainter& p, bool enabled) {
  Folder(p, enabled);
  // Scaling first makes the shift count in scaled units: 16 and 14 move the arrow by 9.6 and 8.4,
  // so it spans x 12 to 26.4.
  p.scale(0.6, 0.6);
  p.translate(16, 14);
  Arrow(p, enabled, QColor(30, 120, 60), false);
}

void Read(QPainter& p, bool enabled) {
  Document(p, enabled);
  // Here the shift comes before the scale and counts in full design units: the arrow's x range of
  // 6 to 26 lands on 12.2 to 26.2.
  p.translate(8, 8);
  p.scale(0.7, 0.7);
  Arrow(p, enabled, QColor(40, 100, 200), true);
}

void Convert(QPainter& p, bool enabled) {
  Document(p, enabled);
  p.translate(9, 9);
  p.scale(0.7, 0.7);
  Arrow(p, enabled, QColor(200, 80, 30), false);
}

// The state is ignored, since ProgramIcon() asks for the enabled form only.
void Program(QPainter& p, bool) {
  QLinearGradient face(0, 0, 0, 32);
  face.setColorAt(0, QColor(110, 118, 130));
  face.setColorAt(1, QColor(52, 58, 68));
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  p.drawRoundedRect(QRectF(1, 5, 30, 22), 4, 4);
  // Overlaps the body's top edge by two units; the gradient runs over the whole square, so both
  // parts shade alike and no seam shows.
  p.drawRect(QRectF(10, 2, 12, 5));
  p.setBrush(QColor(210, 225, 240));
  p.drawEllipse(QPointF(16, 16), 8, 8);
  p.setBrush(QColor(40, 80, 140));
  p.drawEllipse(QPointF(16, 16), 5, 5);
  p.setBrush(QColor(255, 210, 60));
  p.drawEllipse(QPointF(26, 9), 2, 2);
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(Draw(size, Program, true));
  return icon;
}

QIcon PictureFor(form::ButtonPicture picture) {
  using form::ButtonPicture;
  switch (picture) {
    case ButtonPicture::Choose: return TwoStateIcon(Choose);
    case ButtonPicture::Open: return TwoStateIcon(Open);
    case ButtonPicture::Read: return TwoStateIcon(Read);
    case ButtonPicture::Convert: return TwoStateIcon(Convert);
    case ButtonPicture::None: break;
  }
  return {};
}

}  // namespace app
