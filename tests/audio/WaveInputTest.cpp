// The wave input component against the scriptable fake back end: the buffer cycle, the
// order of the device calls, and every failure message.
#include "AudioTestSupport.h"
#include "FakeBackend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orlavec;
using namespace orlavec::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Buffer 0 is queued before the start and buffer 1 just after it, so the first two AddBuffer calls
// belong to opening and the third is the first re-queue. Tests count on this when they make the
// nth call fail.
const std::vector<std::string> kOpenCalls = {"Open",      "Prepare", "Prepare",
                                             "AddBuffer", "Start",   "AddBuffer"};
// The reset comes first because it hands back the queued buffers: a header still in the queue
// cannot be unprepared, and a device with buffers queued cannot be closed.
const std::vector<std::string> kCloseCalls = {"Reset", "Unprepare", "Unprepare", "Close"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class WaveInputTest : public ::testing::Test {
protected:
    // Each message gets a suffix worked out when it is reported, not when the test starts: "
    // [open]" if the fake still has a handle at that moment, otherwise " [closed]". This lets the
    // tests check whether a failure was shown before or after the device was closed.
    WaveInputTest()
        : Errors([this] { return Fake.OpenHandle() != 0 ? " [open]" : " [closed]"; }),
          Input(Fake, Errors.Report()) {
        SetUpLikeTheMainWindow(Input);
        // The default handler. A test that installs its own must still add to Seen if it uses
        // DeliverAndHandle, which waits for Seen to grow.
        Input.SetOnWaveAudioIn([this](TWaveInput* sender, PWaveHdr header) {
            EXPECT_EQ(sender, &Input);
            Seen.push_back(header);
            Bytes.push_back(header->dwBytesRecorded);
            QueuedDuringHandler.push_back(Fake.Queued());
        });
    }

    // Delivers one buffer of the byte and lets its notice through.
    void DeliverAndHandle(std::uint8_t byte) {
        const std::size_t before = Seen.size();
        // The handler does not run inside Deliver but while events are pumped below. A failed
        // ASSERT here leaves this helper, not the test that called it.
        ASSERT_TRUE(Fake.Deliver(byte));
        ASSERT_TRUE(PumpUntil([&] { return Seen.size() > before; }, 2000));
    }

    int HeaderIndex(const WAVEHDR* h) const {
        return h == &Input.Header(0) ? 0 : h == &Input.Header(1) ? 1 : -1;
    }

    // Fake comes first so that it is destroyed last: Input is gone before the fake it closes its
    // device through and the log it reports to. Errors also reads Fake for its suffix.
    TFakeBackend Fake;
    TErrorLog Errors;
    TWaveInput Input;
    std::vector<const WAVEHDR*> Seen;
    std::vector<std::uint32_t> Bytes;
    std::vector<std::size_t> QueuedDuringHandler;
};

// ---- Failures: what is shown, whether the device was still open then, what was called.

struct TFailureCase {
    const char* Name;
    // Runs before capture is turned on. It gets both objects because some failures are calls made
    // to fail in the fake and others are bad settings of the component.
    std::function<void(TFakeBackend&, TWaveInput&)> Script;
    bool OpenSucceeds; // then capture is turned off again, and the close is what fails
    std::vector<std::string> Messages;
    std::vector<std::string> Calls;
};

void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

// The parameter comes through WithParamInterface because WaveInputTest already derives from
// testing::Test; TestWithParam would bring in a second one.
class WaveInputFailureTest : public WaveInputTest,
                             public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(WaveInputFailureTest, ShowsItsMessagesAndEndsClosed) {
    const TFailureCase& c = GetParam();
    c.Script(Fake, Input);
    Input.SetActive(true);
    EXPECT_EQ(Input.Active(), c.OpenSucceeds);
    if (c.OpenSucceeds) {
        Input.SetActive(false);
    }
    EXPECT_THAT(Errors.Messages, ElementsAreArray(c.Messages));
    EXPECT_THAT(Fake.Calls, ElementsAreArray(c.Calls));
    EXPECT_FALSE(Input.Active());
    EXPECT_EQ(Input.WaveIn(), 0u);
    EXPECT_EQ(Fake.OpenHandle(), 0u);
    PumpFor(50);
    EXPECT_TRUE(Seen.empty()); // nothing of a failed or closed device reaches the owner
}

const std::string kOpenMsg = "Could not open the input device for recording. [closed]";

// Rows that get past Open expect the whole of kCloseCalls whatever had been done by then:
// BufferSizeZero prepares no header, yet Unprepare is called twice. DeviceMinus2 and
// DevicePastTheList lie just outside the IDs that can be opened: -1 for the wave mapper, then 0
// and 1 for the fake's own devices.
INSTANTIATE_TEST_SUITE_P(
    Table, WaveInputFailureTest,
    ::testing::Values(
        TFailureCase{"OpenFails",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::Open, 1); },
                     false,
                     {kOpenMsg},
                     {"Open"}},
        TFailureCase{"DeviceMinus2",
                     [](TFakeBackend&, TWaveInput& w) { w.SetDeviceID(-2); },
                     false,
                     {kOpenMsg},
                     {"Open"}},
        TFailureCase{"DevicePastTheList",
                     [](TFakeBackend&, TWaveInput& w) { w.SetDeviceID(2); },
                     false,
                     {kOpenMsg},
                     {"Open"}},
        TFailureCase{"BufferSizeZero",
                     [](TFakeBackend&, TWaveInput& w) { w.SetBufferSize(0); },
                     false,
                     {"Error allocating wave buffer memory. [open]"},
                     Concat({"Open"}, kCloseCalls)},
        TFailureCase{"PrepareHeader0",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::Prepare, 1); },
                     false,
                     {"Error preparing header for recording. [closed]"},
                     Concat({"Open", "Prepare"}, kCloseCalls)},
        TFailureCase{"PrepareHeader1",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::Prepare, 2); },
                     false,
                     {"Error preparing header for recording. [closed]"},
                     Concat({"Open", "Prepare", "Prepare"}, kCloseCalls)},
        TFailureCase{"FirstAdd",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::AddBuffer, 1); },
                     false,
                     {"Error adding buffer. [open]"},
                     Concat({"Open", "Prepare", "Prepare", "AddBuffer"}, kCloseCalls)},
        TFailureCase{"Start",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::Start, 1); },
                     false,
                     {"Error starting wave record. [closed]"},
                     Concat({"Open", "Prepare", "Prepare", "AddBuffer", "Start"}, kCloseCalls)},
        TFailureCase{"SecondAdd",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::AddBuffer, 2); },
                     false,
                     {"Error adding buffer. [open]"},
                     Concat(kOpenCalls, kCloseCalls)},
        TFailureCase{"Reset",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::Reset, 1); },
                     true,
                     {"Error in waveInReset [open]"},
                     Concat(kOpenCalls, kCloseCalls)},
        TFailureCase{"Unprepare1",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::Unprepare, 1); },
                     true,
                     {"Error in waveInUnprepareHeader (1) [open]"},
                     Concat(kOpenCalls, kCloseCalls)},
        TFailureCase{"Unprepare2",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::Unprepare, 2); },
                     true,
                     {"Error in waveInUnprepareHeader (2) [open]"},
                     Concat(kOpenCalls, kCloseCalls)},
        TFailureCase{"Close",
                     [](TFakeBackend& f, TWaveInput&) { f.FailCall(TFakeOp::Close, 1); },
                     true,
                     {"Error closing input device. [closed]"},
                     Concat(kOpenCalls, kCloseCalls)},
        TFailureCase{"EveryCloseStep",
                     [](TFakeBackend& f, TWaveInput&) {
                         f.FailCall(TFakeOp::Reset, 1);
                         // With true, the later calls fail as well as the first, so this one line
                         // gives both unprepare messages. The calls expected are the usual four: a
                         // failed step does not keep the next from being tried.
                         f.FailCall(TFakeOp::Unprepare, 1, true);
                         f.FailCall(TFakeOp::Close, 1);
                     },
                     true,
                     {"Error in waveInReset [open]", "Error in waveInUnprepareHeader (1) [open]",
                      "Error in waveInUnprepareHeader (2) [open]",
                      "Error closing input device. [closed]"},
                     Concat(kOpenCalls, kCloseCalls)}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- The buffer cycle.

TEST_F(WaveInputTest, BuffersComeBackAlternatelyAndAreQueuedAgainAfterTheHandler) {
    Input.SetDeviceID(1);
    Input.SetActive(true);
    ASSERT_TRUE(Input.Active());
    EXPECT_EQ(Fake.LastOpenDevice, 1);
    EXPECT_THAT(Fake.Calls, ElementsAreArray(kOpenCalls));
    EXPECT_EQ(Fake.CallHeaders[3], &Input.Header(0)); // started with buffer 0 queued ...
    EXPECT_EQ(Fake.CallHeaders[5], &Input.Header(1)); // ... and buffer 1 queued just after
    // A level is the distance from 128, scaled so that 128 gives 255: byte 255 is 127 away, and
    // 127 * 255 / 128 is 253.0; 192 and 64 are 64 away, 127.5, rounded to 128; 127 is 1 away,
    // 1.99, rounded to 2.
    const std::uint8_t bytes[] = {255, 128, 0, 192, 127, 64};
    std::vector<int> levels;
    // Replaces the fixture's handler, since a level has to be measured before the buffer is queued
    // and filled again.
    Input.SetOnWaveAudioIn([&](TWaveInput*, PWaveHdr header) {
        Seen.push_back(header);
        QueuedDuringHandler.push_back(Fake.Queued());
        levels.push_back(MeasureLevel(Input.WaveFormat, header, 255));
    });
    for (std::uint8_t b : bytes) {
        DeliverAndHandle(b);
        EXPECT_EQ(Fake.Queued(), 2u); // queued again once the handler returned
    }
    std::vector<int> order;
    for (const WAVEHDR* h : Seen) {
        order.push_back(HeaderIndex(h));
        EXPECT_EQ(h->dwBufferLength, 4408u);
    }
    EXPECT_THAT(order, ElementsAre(0, 1, 0, 1, 0, 1));
    EXPECT_THAT(QueuedDuringHandler, ElementsAre(1, 1, 1, 1, 1, 1));
    EXPECT_THAT(levels, ElementsAre(253, 0, 255, 128, 2, 128));
    // The handler refers to locals of this test while Input outlives them, so capture ends here.
    Input.SetActive(false);
}

TEST_F(WaveInputTest, StoppingNeverHandsTheResetBuffersToTheOwner) {
    Input.SetActive(true);
    DeliverAndHandle(200);
    Fake.Calls.clear();
    Input.SetActive(false); // the reset returns both queued buffers with notices
    EXPECT_THAT(Fake.Calls, ElementsAreArray(kCloseCalls));
    EXPECT_EQ(Fake.CallHeaders[1], &Input.Header(0));
    EXPECT_EQ(Fake.CallHeaders[2], &Input.Header(1));
    PumpFor(100);
    EXPECT_EQ(Seen.size(), 1u);
    EXPECT_FALSE(Input.Active());
}

TEST_F(WaveInputTest, NoticesOfAnEarlierOpenAreDroppedAfterReopening) {
    Input.SetActive(true);
    Input.SetActive(false); // two reset notices of the first handle are now pending
    Input.SetActive(true);  // a new handle
    ASSERT_TRUE(Input.Active());
    // Lets the old notices come in while the new handle is open, the moment when they could be
    // mistaken for fresh buffers.
    PumpFor(100);
    EXPECT_TRUE(Seen.empty());
    DeliverAndHandle(128);
    EXPECT_EQ(HeaderIndex(Seen.at(0)), 0);
    Input.SetActive(false);
}

TEST_F(WaveInputTest, HandlerThatStopsCaptureClosesTheDeviceInsideTheHandler) {
    Input.SetOnWaveAudioIn([&](TWaveInput* sender, PWaveHdr header) {
        Seen.push_back(header);
        sender->SetActive(false);
        // Checked inside the handler, so the close has to be complete when SetActive returns, not
        // put off until the handler is done.
        EXPECT_EQ(Fake.OpenHandle(), 0u);
    });
    Input.SetActive(true);
    DeliverAndHandle(128);
    const int adds = Fake.CallCount(TFakeOp::AddBuffer);
    PumpFor(100);
    EXPECT_EQ(Seen.size(), 1u);
    EXPECT_EQ(adds, 2); // nothing was queued after the handler
    EXPECT_EQ(Fake.CallCount(TFakeOp::Close), 1);
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(WaveInputTest, FailedRequeueGoesOnWithOneBufferFewer) {
    Fake.FailCall(TFakeOp::AddBuffer, 3); // the first re-queue
    Input.SetActive(true);
    DeliverAndHandle(128);
    EXPECT_THAT(Errors.Messages, ElementsAre("Error adding buffer. [open]"));
    EXPECT_TRUE(Input.Active());
    EXPECT_EQ(Fake.Queued(), 1u);
    DeliverAndHandle(128); // buffer 1 comes back; the failed header 0 is queued in its place
    EXPECT_EQ(HeaderIndex(Seen.back()), 1);
    // The failed add left header 0 next in turn, so the header queued here is not the one that
    // just came back.
    EXPECT_EQ(Fake.CallHeaders.back(), &Input.Header(0));
    EXPECT_EQ(Fake.Queued(), 1u);
    Input.SetActive(false);
}

TEST_F(WaveInputTest, CaptureRunsWithoutAHandler) {
    Input.SetOnWaveAudioIn({});
    Input.SetActive(true);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Fake.Deliver(128));
        // With no handler Seen does not grow, so the wait is for the queue to be back at two
        // buffers.
        ASSERT_TRUE(PumpUntil([&] { return Fake.Queued() == 2; }, 2000));
    }
    // Two from opening and one re-queue for each of the four buffers.
    EXPECT_EQ(Fake.CallCount(TFakeOp::AddBuffer), 6);
    Input.SetActive(false);
}

TEST_F(WaveInputTest, BufferLengthIsRoundedDownToWholeBlocks) {
    Input.WaveFormat = PcmWaveFormat(11025, 2, 16); // block align 4
    // 4410 / 4 is 1102 blocks and 2 bytes over; 1102 * 4 = 4408. A block holds one sample for each
    // of the two channels, so the odd half is cut off.
    Input.SetBufferSize(4410);
    Input.SetActive(true);
    ASSERT_TRUE(Input.Active());
    EXPECT_EQ(Input.Header(0).dwBufferLength, 4408u);
    EXPECT_EQ(Input.Header(1).dwBufferLength, 4408u);
    Input.SetActive(false);
}

TEST_F(WaveInputTest, TurningOffWhileClosedDoesNothing) {
    Input.SetActive(false);
    EXPECT_TRUE(Fake.Calls.empty());
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(WaveInputTest, DestroyingWhileCapturingClosesTheDevice) {
    {
        TWaveInput local(Fake, Errors.Report());
        SetUpLikeTheMainWindow(local);
        local.SetActive(true);
        ASSERT_NE(Fake.OpenHandle(), 0u);
    }
    EXPECT_EQ(Fake.OpenHandle(), 0u);
    PumpFor(50); // the reset notices went with the hidden object
}

// ---- Input lost: the owner hears of it through its next notice.

class WaveInputLostTest : public WaveInputTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WaveInputLostTest, EndsClosedAndTheDetectorLogsSignalStop) {
    // Two ways to lose the input: with buffers in the queue, and with none, when no buffer is left
    // to come back with the news.
    const bool buffersQueued = GetParam();
    TManualClock clock(5000);
    TWaveTestHost host(Input, clock);
    TSignalDetector detector(host, clock);
    Input.SetOnWaveAudioIn([&](TWaveInput*, PWaveHdr h) { detector.WaveInputWaveAudioIn(h); });
    detector.SetSignalState(ssNone);
    detector.StartCapture();
    ASSERT_TRUE(Input.Active());
    if (!buffersQueued) { // both re-queues fail: nothing left in the device
        Fake.FailCall(TFakeOp::AddBuffer, 3, true);
        ASSERT_TRUE(Fake.Deliver(128));
        ASSERT_TRUE(Fake.Deliver(128));
        PumpFor(50);
        ASSERT_EQ(Fake.Queued(), 0u);
        // Drops the messages of the failed re-queues, so that the check at the end sees only what
        // the loss itself reports.
        Errors.Messages.clear();
    }
    // Moves the time from 5000 to 5300, so the log shows that Signal Stop is stamped when the loss
    // is handled and not with the start time.
    clock.Advance(300);
    Fake.EndInput(MMSYSERR_NODRIVER);
    ASSERT_TRUE(PumpUntil([&] { return !Input.Active(); }, 2000));
    PumpFor(50);
    EXPECT_EQ(Fake.OpenHandle(), 0u);
    EXPECT_THAT(host.Log, ElementsAre("5000\tSignal Start", "5300\tSignal Stop"));
    EXPECT_EQ(host.ButtonCaption, "&Start");
    EXPECT_THAT(Errors.Messages,
                ElementsAre("The input device was lost; recording stopped. [closed]"));
    // Once the input is back, capture starts again.
    Fake.ClearFailures();
    // ClearFailures is needed for the case without buffers, where AddBuffer would otherwise go on
    // failing and the reopening with it.
    detector.StartCapture();
    EXPECT_TRUE(Input.Active());
    // The handler holds a reference to the local detector, so capture ends before the detector
    // goes.
    Input.SetActive(false);
}

INSTANTIATE_TEST_SUITE_P(Queue, WaveInputLostTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "BuffersQueued" : "NoBufferQueued";
});

// ---- The device list.

struct TListCase {
    const char* Name;
    std::vector<std::string> Devices;
    std::vector<QString> Expected;
};

void PrintTo(const TListCase& c, std::ostream* os) {
    *os << c.Name;
}

class FillDeviceListTest : public ::testing::TestWithParam<TListCase> {};

TEST_P(FillDeviceListTest, GivesTheWaveMapperThenTheDevicesInOrder) {
    TFakeBackend fake(GetParam().Devices);
    // The old entry shows that the list is emptied before it is filled.
    QStringList list{"left over"};
    FillDeviceList(list, fake);
    EXPECT_THAT(list, ElementsAreArray(GetParam().Expected));
}

// A name takes at most 32 bytes: the 26 letters and 012345 fill it, and the rest is dropped. It
// also ends at a NUL. That row gives the length 15 outright, 10 letters, the NUL and 4 more,
// because a string made from the bare literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, FillDeviceListTest,
    ::testing::Values(TListCase{"NoDevice", {}, {"[Wave mapper]"}},
                      TListCase{"TwoDevices",
                                {"Monitor of Built-in Audio", "USB Microphone"},
                                {"[Wave mapper]", "Monitor of Built-in Audio", "USB Microphone"}},
                      TListCase{"NameOf32CharactersWithoutNul",
                                {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345-and-more"},
                                {"[Wave mapper]", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}},
                      TListCase{"NulAsTheEleventhByte",
                                {std::string("Microphone\0Junk", 15)},
                                {"[Wave mapper]", "Microphone"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Where failures go.

TEST(ShowWaveErrorTest, WithoutAReportTheyGoToStandardError) {
    TFakeBackend fake;
    // No report is passed, which is what sends the message to standard error with "Error: " in
    // front.
    TWaveInput input(fake);
    SetUpLikeTheMainWindow(input);
    fake.FailCall(TFakeOp::Open, 1);
    ::testing::internal::CaptureStderr();
    input.SetActive(true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: Could not open the input device for recording.\n");
    EXPECT_FALSE(input.Active());
}

TEST(ShowWaveErrorTest, TheWindowsBoxIsModalCaptionedErrorWithOnlyOk) {
    QString title;
    QString text;
    int buttons = 0;
    bool modal = false;
    // Set up before the box is opened, because ShowWaveErrorBox does not return until the box is
    // closed. The zero timer fires in the event loop that the modal box runs.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        modal = box->isModal() && box->standardButtons() == QMessageBox::Ok;
        box->button(QMessageBox::Ok)->click();
    });
    ShowWaveErrorBox(QStringLiteral("Error starting wave record."));
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "Error starting wave record.");
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
}

} // namespace
