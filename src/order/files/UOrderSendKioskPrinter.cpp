#include "UOrderSend.h"
#include "UOrderSend_p.h"

#include "UDebug.h"
#include "UFileName.h"
#include "UFormat.h"
#include "UPrintOrder.h"
#include "UPrintService.h"
#include "UThreadCancel.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <exception>

namespace {

// The file name part of a photo id ("/media/usb/DCIM/a.jpg", "res\\b.png").
QString idFileName(const QString& imageId)
{
    const qsizetype cut = std::max(imageId.lastIndexOf(QLatin1Char('/')), imageId.lastIndexOf(QLatin1Char('\\')));
    QString name = imageId.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("image");
    return TFileName::SafeFileNamePart(name);
}

} // namespace

// ------------------------------------------------------------ the kiosk printer's step

namespace OrderSendShared {

// The kiosk prints go to the kiosk printer once per send, job by job. That
// a job goes is in the backup before it goes, what the print service made
// of it with the next job's (or once all printed): a stop in between leaves
// the job's fate unknown, and the record read back holds the sub-order for
// the staff instead of printing it twice. A first job that surely printed
// nothing ends the send with nothing of the kiosk prints done (a new send
// prints them); a job that failed after others printed, or whose fate the
// print service cannot tell, holds the sub-order: what printed is never
// printed again without the staff, and the order is kept for them.
void printOnce(TPrintOrder& order, IOrderSendSteps& steps, const TSubOrder& sub, TOrderSendProgress::Item& item)
{
    if (sub.kind != TSubOrderKind::sokDirectPrints || item.printed || item.held)
        return;
    item.printStarted = true;
    for (const TDirectPrintJob& job : order.DirectPrintJobs()) {
        TOrderSendPrintJob& record = item.PrintJobFor(job);
        if (record.printed)
            continue;
        if (!record.started) {
            record.started = true;
            record.failed = false;
            record.why.clear();
            record.title.clear();
            record.queue.clear();
            record.jobId = 0;
            order.SetDirty();
            steps.Keep(order);
            // The job's identity is in the backup before its document goes.
            const auto created = [&](const TPrintJobTicket& ticket) {
                record.title = ticket.title;
                record.queue = ticket.queue;
                record.jobId = ticket.id;
                order.SetDirty();
                steps.Keep(order);
            };
            TPrintJobOutcome outcome;
            try {
                outcome = steps.PrintJobHandOver(order, sub, job, created);
            } catch (const ECancel&) {
                throw;
            } catch (const std::exception& e) {
                // Nothing of the job was handed over.
                outcome.fate = TPrintJobFate::pjfNotPrinted;
                outcome.why = ExceptionMessage(e);
            }
            if (!outcome.title.isEmpty())
                record.title = outcome.title;
            record.why = outcome.why;
            if (outcome.fate == TPrintJobFate::pjfPrinted) {
                record.started = false;
                record.printed = true;
                continue;
            }
            if (outcome.fate == TPrintJobFate::pjfNotPrinted) {
                record.started = false;
                record.failed = true;
            }
        }
        const bool anyPrinted = std::any_of(item.printJobs.begin(), item.printJobs.end(),
                                            [](const auto& j) { return j->printed; });
        if (record.failed && !anyPrinted) {
            const QString why = record.why;
            LogWarnFmt(QStringLiteral("TOrderSend.Run: the kiosk printer printed none of the %s: %s"),
                       { sub.Label(), item.PrintJobsSaid() });
            item.printStarted = false;
            item.printJobs.clear();
            order.SetDirty();
            steps.Keep(order);
            throw EKioskPrintFailed(QStringLiteral("TOrderSend.Run: the kiosk printer printed nothing: ") + why);
        }
        item.held = true;
        LogWarnFmt(QStringLiteral("TOrderSend.Run: the %s did not all print: held, nothing of them printed again; %s"),
                   { sub.Label(), item.PrintJobsSaid() });
        order.SetDirty();
        steps.Keep(order);
        return;
    }
    item.printed = true;
    item.printStarted = false;
    order.SetDirty();
    steps.Keep(order);
}

// A send resumed after a stop: the kiosk prints' jobs the record says went
// to the print service, their fate unknown, are asked about by the id the
// service gave them. A job that printed is not printed again; one that did
// not, or whose fate the service cannot tell, is left for the record read
// back to hold (never printed again without the staff). A record without
// an id (an older kiosk's, or a stop before the service made the job) is
// held as it is.
void printJobsAsk(TPrintOrder& order, IOrderSendSteps& steps)
{
    for (TOrderSendProgress::Item* item : order.SendProgress().Items()) {
        if (!item->readBack || !item->printStarted || item->printed || item->sub.kind != TSubOrderKind::sokDirectPrints)
            continue;
        for (const auto& record : item->printJobs) {
            if (!record->started)
                continue;
            if (record->jobId > 0 && !record->queue.isEmpty()) {
                const TPrintJobOutcome outcome = steps.PrintJobAsk({ record->queue, record->title, record->jobId });
                record->why = outcome.why;
                if (outcome.fate == TPrintJobFate::pjfPrinted) {
                    record->started = false;
                    record->printed = true;
                    LogInfoFmt(QStringLiteral("TOrderSend.Run: the %s job %d (\"%s\") printed before the stop: not "
                                              "printed again"),
                               { item->sub.Label(), record->jobId, record->title });
                }
            }
        }
        order.SetDirty();
    }
}

} // namespace OrderSendShared

// ------------------------------------------------------------ the kiosk printer itself

std::unique_ptr<QPrinter> TOrderSend::InstalledPrinter(const QString& printerName)
{
    // The print service's queue the name stands for, as the catalogue found
    // it when it offered the format.
    // Qt's print support waits on the service without bound: it is used
    // only once the service answers.
    if (!TPrintService::Answers())
        throw EPrintServiceSilent(Format(QStringLiteral("The print service does not answer (%s)"), { printerName }));
    const QString queue = TPrintService::QueueFind(printerName);
    const QPrinterInfo info = queue.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(queue);
    if (info.isNull())
        throw Exception(Format(QStringLiteral("Printer not found (%s)"), { printerName }));
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Qt gives a new printer its own default paper (A4), not the queue's:
    // the kiosk prints on the paper the queue is set up for, its driver's
    // default page, else the media default of a queue without a driver. A
    // queue that names none keeps Qt's.
    QPageSize paper = info.defaultPageSize();
    if (!paper.isValid())
        paper = TPrintService::DefaultPaper(queue);
    if (paper.isValid())
        printer->setPageSize(paper);
    return printer;
}

// ------------------------------------------------------------ TPrintOrder: kiosk printer

std::vector<TDirectPrintJob> TPrintOrder::DirectPrintJobs() const
{
    std::vector<TDirectPrintJob> jobs;
    for (TImageTirageGroupData* group : *fImagesSelectionneesTirage)
        for (TImageTirageData* format : group->LstFormats())
            if (format->IsDirectPrint())
                jobs.push_back({ group, format, qint32(jobs.size()) });
    return jobs;
}

QString TPrintOrder::DirectPrintCopyName(const TDirectPrintJob& job)
{
    return idFileName(job.group && job.group->Image() ? job.group->Image()->ImageID() : QString());
}

TPrintDocument TPrintOrder::SendDirectPrint(const TDirectPrintJob& job, const QString& pathToSave)
{
    TImageTirageGroupData* group = job.group;
    TImageTirageData* format = job.format;
    Tirage2* tirage = format->TirageRecord();
    const QString printerName = tirage ? tirage->ImprimanteBorneNomWindows() : QString();
    std::unique_ptr<QPrinter> printer = TOrderSend::InstalledPrinter(printerName);
    printer->setCopyCount(std::max(1, format->Quantity()));
    printer->setFullPage(true);
    // A photo prints in colour, whatever the queue says it prints by
    // default (Qt takes a queue without a driver for a grey one).
    printer->setColorMode(QPrinter::Color);
    // The title the print service shows the store.
    const QString title = TPrintService::JobTitle(
        Format(QStringLiteral("%s %s x%d"), { fNumCommande, group->ImageLabel(), std::max(1, format->Quantity()) })
            .simplified());
    printer->setDocName(title);
    const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
    // Rendered at the page's size in pixels, but never finer than the
    // shop's print resolution: a queue without a driver says 1200 dpi, and
    // a 10 x 15 page would be a picture of half a gigabyte. The painter
    // scales it onto the page.
    QSize render = page.size();
    QSizeF most;
    try {
        most = fMainFrame->BitmapSizeMmToPixel(0, printer->pageLayout().fullRect(QPageLayout::Millimeter).size(),
                                               nullptr, true);
    } catch (const Exception& e) {
        // A shop without a print resolution: the page's own size.
        LogError(QStringLiteral("TPrintOrder.SendDirectPrint: ") + e.Message());
    }
    if (most.width() >= 1 && most.height() >= 1 && (render.width() > most.width() || render.height() > most.height()))
        render = render.scaled(most.toSize(), Qt::KeepAspectRatio);
    // Rendered from a decode of the photo of its own, freed with the job:
    // an order of many kiosk prints holds no more than one.
    QImage picture;
    format->PrintBitmapBuild(fMainFrame, render.width(), render.height(), TOrderBitmapMode::obm_sizeMax, picture);
    if (picture.isNull())
        throw Exception(QStringLiteral("TPrintOrder.SendDirectPrint: nothing rendered for ") + group->ImageLabel());
    if (!pathToSave.isEmpty()) {
        const QString saved = QDir(pathToSave).filePath(DirectPrintCopyName(job));
        if (!picture.save(saved, "JPG"))
            LogError(QStringLiteral("TPrintOrder.SendDirectPrint: cannot save ") + saved);
    }
    // A queue's document is the kiosk's own PDF of the printer's page,
    // handed over through the print service by the caller; a printer that
    // writes its own file is painted on.
    const bool queued = TPrintService::TicketOf(*printer, title).queue.size() > 0;
    std::unique_ptr<QPdfWriter> writer;
    TPrintDocument document;
    if (queued) {
        document = TPrintService::DocumentFor(*printer, title, TPrintService::DocumentPath());
        writer = TPrintService::PdfWriterFor(*printer, title, document.path);
    }
    std::shared_ptr<void> drop(nullptr, [&](void*) {
        if (!document.path.isEmpty() && std::uncaught_exceptions() > 0)
            QFile::remove(document.path);
    });
    QPainter painter;
    if (!painter.begin(writer ? static_cast<QPaintDevice*>(writer.get()) : printer.get()))
        throw Exception(QStringLiteral("TPrintOrder.SendDirectPrint: cannot print on ") + printerName);
    painter.setOpacity(1.0);
    // The picture has the format's proportions; a page of others (a queue
    // whose paper is not the format's) gets it whole and centred, never
    // stretched out of shape.
    QSize drawn = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
    if (qAbs(drawn.width() - page.width()) <= 1 && qAbs(drawn.height() - page.height()) <= 1)
        drawn = page.size();
    painter.drawImage(QRect(QPoint((page.width() - drawn.width()) / 2, (page.height() - drawn.height()) / 2), drawn),
                      picture);
    // The document is written (or goes to the printer) when the painter
    // ends.
    if (!painter.end())
        throw Exception(QStringLiteral("TPrintOrder.SendDirectPrint: the printer did not take the document on ")
                        + printerName);
    writer.reset();
    if (!queued)
        document = { QString(), title, QString(), {} };
    return document;
}
