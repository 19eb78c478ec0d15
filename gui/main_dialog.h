// The main dialog: the 131 controls by ID, the set-up sequence, the command
// dispatch of the buttons, and the window operations that the logic of
// every subsystem uses (a worker's calls go through one ordered queue to the
// UI thread: those that return nothing are queued, the others wait).
#pragma once

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <source_location>
#include <type_traits>

#include "app/net_panel.h"
#include "app/window_console.h"
#include "app/update_checks.h"
#include "gui/layout.h"
#include "gui/op_queue.h"
#include "core/window_ops.h"

class ChunkBatch;
class ControlBehaviours;
class QMimeData;

struct StartOptions {
    // Body of the update checks: the one started at every start-up and
    // those of "检测更新".
    UpdateChecks::Body update_check;
};

// The update check of a normal start.
StartOptions default_start_options();

class MainDialog : public QWidget, public Window {
    Q_OBJECT

public:
    explicit MainDialog(StartOptions options = default_start_options());
    ~MainDialog() override;

    // The control with this ID (0: the port list's caption); any other
    // number is refused in the caller's name (core/control_table.h).
    QWidget* control(int id, std::source_location caller = std::source_location::current()) const;
    void place(int id, Rect r);
    // What a press of button id does.
    void command(int id);
    ControlBehaviours& behaviours() { return *behaviours_; }
    NetPanel& net_panel() { return net_panel_; }
    // Which of the two panels show.
    bool extension_shown() const { return showext != 0; }
    bool network_shown() const { return showtcpip != 0; }
    // The window's console: its rates, its firmware choice, the console
    // opened last.
    WindowConsole& console() { return console_; }

    // Runs f on the UI thread after everything queued before it and returns
    // its result; from a worker thread the caller waits until it has run.
    template <typename F>
    auto on_ui(F&& f) -> std::invoke_result_t<F&>;
    // Runs f on the UI thread after everything queued before it; from a
    // worker it is queued (f owns what it uses, bytes is its payload) and the
    // worker goes on, unless the queue is over its bound.
    template <typename F>
    void later(F f, std::size_t bytes = 0);

    void set_text(int id, std::string_view text) override;
    void set_text(int id, const Message& message) override;
    std::string text(int id) override;
    int text_length(int id) override;
    int check_state(int id) override;
    void set_check(int id, int checked) override;
    void enable(int id, bool on) override;
    bool is_enabled(int id) override;
    void set_append_color(int id, Rgb colour) override;
    void append(int id, std::string_view bytes, std::optional<Rgb> colour = std::nullopt) override;
    void delete_head(int id, int count) override;
    void trim_head(int id, int limit, int count) override;
    void scroll_to_end(int id) override;
    void append_chunk(int id, const ViewChunk& chunk) override;
    void set_selection(int id, int start, int end) override;
    bool set_code_page(int id, CodePage page) override;
    void port_list_reset(int id) override;
    void port_list_add(int id, std::string_view entry, std::string_view tool_tip) override;
    void port_list_select_first(int id) override;
    bool port_list_select_entry(int id, std::string_view entry) override;
    void message_box(std::string_view text) override;
    void message_box(const Message& message) override;
    bool question(std::string_view text) override;
    bool question(const Message& message) override;
    void set_focus(int id) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The close box during a download stops it first and closes once it has
    // given the module and the port back (the line reset, the bootloader's
    // rate, the note that the module waits in its bootloader), at most
    // after close_wait_bound.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A firmware image dropped on the window is chosen as "选择固件" would.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static constexpr std::chrono::milliseconds close_wait_bound{15000};
    static constexpr std::chrono::milliseconds close_poll{100};
    QTimer close_wait_;
    QElapsedTimer close_waited_;
    bool closing_ = false;  // the close box was pressed during a download

    // The window operations' texts, as they are to be shown.
    void set_text_as_shown(int id, QString text, std::size_t bytes);
    void show_message_box(const QString& text);
    bool ask(const QString& text);
    void create_controls();
    void set_fonts();
    void choose_firmware();
    // The firmware path becomes the console's choice and goes onto the
    // status line.
    void take_firmware(const QString& path);
    QString droppable_firmware(const QMimeData* data) const;
    void show_help();
    void switch_panel(bool extension);
    WindowSize outer_size() const;
    void resize_outer(WindowSize outer);
    void keep_on_screen();

    // A worker's queued operations reach the window at most this often, and
    // at the slower pace while a flood goes on (a drain that applied more
    // than flood_bytes): each drain is one batch and one repaint. A console
    // line waits at most drain_period to be seen, the first lines after a
    // quiet spell not at all; every repaint costs the window system as much
    // as the lines it shows. A stream that has gone on for steady_after
    // without a pause (a log scrolling by, not an answer) is drained at the
    // steady pace: five repaints a second, each line still seen within a
    // blink.
    // A worker that waits for room wakes the UI thread at once, whatever
    // the pace.
    static constexpr std::chrono::milliseconds drain_period{80};
    static constexpr std::chrono::milliseconds flood_drain_period{100};
    static constexpr std::chrono::milliseconds steady_drain_period{200};
    static constexpr std::chrono::milliseconds steady_after{1000};
    static constexpr std::size_t flood_bytes = 4096;
    void wake(bool urgent);
    void schedule_drain();
    void drain_ops();

    std::map<int, QWidget*> controls_;
    WindowConsole console_;
    std::unique_ptr<ControlBehaviours> behaviours_;
    NetPanel net_panel_;
    // The dialog's update checks, silent until its first has ended.
    UpdateChecks update_checks_;
    // The panels shown ("扩展功能", "网络助手"), changed only by their buttons.
    int showext = 0;
    int showtcpip = 0;
    OpQueue ops_;
    // The console chunks queued last, which the next ones join while they
    // wait; touched under the queue's lock only (OpQueue::post_or_join).
    ChunkBatch* joinable_chunks_ = nullptr;
    QTimer drain_timer_;
    QElapsedTimer since_drain_;
    // Since the first drain of the stream going on; invalid after a drain
    // that found nothing.
    QElapsedTimer stream_since_;
    bool flood_ = false;
    // A drain is due by the timer: workers need not wake the UI thread.
    std::atomic<bool> drain_armed_{false};
    // An urgent drain is asked for and has not begun.
    std::atomic<bool> urgent_asked_{false};
};

template <typename F>
auto MainDialog::on_ui(F&& f) -> std::invoke_result_t<F&>
{
    using R = std::invoke_result_t<F&>;
    if (QThread::currentThread() == thread()) {
        drain_ops();
        return f();
    }
    if constexpr (std::is_void_v<R>) {
        ops_.call([&f] { f(); });
    } else {
        R result{};
        ops_.call([&f, &result] { result = f(); });
        return result;
    }
}

template <typename F>
void MainDialog::later(F f, std::size_t bytes)
{
    if (QThread::currentThread() == thread()) {
        drain_ops();
        f();
        return;
    }
    ops_.post(std::move(f), bytes);
}

// Places every control outside the top bar for a client area of height x
// width and repaints the dialog.
void reset_size(MainDialog& dialog, int height, int width);
// Shows (non-zero) or hides the extension panel's 75 controls.
void set_ext_visable(MainDialog& dialog, int show);
// Shows or hides the network panel's 30 controls.
void set_tcpip_visable(MainDialog& dialog, int show);
