// Every text the desktop wizard shows, exactly as it is shown: trailing blanks
// are part of the texts and are counted in the comments beside them.
#pragma once

#include <QLatin1String>

namespace tessaly::ui::texts {

// Window titles and message-box captions.
inline constexpr QLatin1String app_title{" Tessaly for Access"};
// The same text as app_title without its leading blank.
inline constexpr QLatin1String app_caption{"Tessaly for Access"};

// Start-up.
inline constexpr QLatin1String already_running{"Tessaly For Microsoft Access is already running"};
// Caption for the already_running message.
inline constexpr QLatin1String already_running_caption{"Tessaly For Microsoft Access"};

// Main window controls.
inline constexpr QLatin1String select_files_label{"Select File(s)    :"};
// Button texts of the main window.
inline constexpr QLatin1String browse{"Browse"};
inline constexpr QLatin1String clear_selected{"Clear selected"};
inline constexpr QLatin1String clear_all{"Clear All"};
// Blanks inside the labels, as before the colon here, are part of the text as well.
inline constexpr QLatin1String skip_preview_label{"Skip preview  :"};
inline constexpr QLatin1String skip_preview_hint{
    "Recommended for Multiple/Large file(s) repairing"};
inline constexpr QLatin1String repair{"Repair"};
// The list headings start with a blank, as file_number_label below does.
inline constexpr QLatin1String file_number_heading{" File No."};
inline constexpr QLatin1String file_name_heading{" File Name"};

// The menu shared by the main window and the preview.
inline constexpr QLatin1String menu_file{"File"};
// Menu item texts; menu_save_current and menu_save_all read the same as the preview's buttons
// save_current and save_all.
inline constexpr QLatin1String menu_select_source{"Select Source File"};
inline constexpr QLatin1String menu_save_current{"Save Current Database"};
inline constexpr QLatin1String menu_save_all{"Save All"};
inline constexpr QLatin1String menu_exit{"Exit"};
inline constexpr QLatin1String menu_option{"Option"};
inline constexpr QLatin1String menu_skip_preview{"Skip Preview"};
inline constexpr QLatin1String menu_view_log{"View Log"};
inline constexpr QLatin1String menu_clear_log{"Clear Log"};
inline constexpr QLatin1String menu_help{"Help"};
inline constexpr QLatin1String menu_contents{"Contents"};
// Same text as about_title.
inline constexpr QLatin1String menu_about{"About Tessaly for Access"};

// Main window messages.
inline constexpr QLatin1String exit_question_menu{
    "Do you want to exit ?                      "};  // 22
// Also the question CViewLog asks when its close box is clicked.
inline constexpr QLatin1String exit_question_close{
    "Do you want to exit ?                             "};  // 29
// The three exit questions differ only in trailing blanks; each name says which way of exiting it
// belongs to.
inline constexpr QLatin1String exit_question_escape{
    "Do you want to exit ?                 "};                                                 // 17
// The 850 is a fixed part of the message, not filled in.
inline constexpr QLatin1String too_many_files{"You can't select more then 850 files       "};  // 7
inline constexpr QLatin1String select_file_to_remove{
    "Please select any file to remove              "};  // 14
inline constexpr QLatin1String clear_selected_question{
    "Do you want to clear the selected file ?     "};  // 5
inline constexpr QLatin1String clear_all_question{
    "Do you want to clear all files ?                   "};  // 19
inline constexpr QLatin1String no_files_selected{
    "No files selected, Kindly select a file        "};                                     // 8
inline constexpr QLatin1String clear_log_question{"Do you want to clear Log File ?     "};  // 5

// The open-file dialog.
inline constexpr QLatin1String open_dialog_title{" Open Access files"};
// A Qt file-dialog filter: a description, then the patterns in parentheses; both letter cases are
// listed, so either extension matches on a case-sensitive file system.
inline constexpr QLatin1String open_dialog_filter{"Microsoft Access Document (*.mdb *.MDB)"};

// Preview window.
inline constexpr QLatin1String source_path_label{"Source File Path    :"};
inline constexpr QLatin1String file_number_label{" File Number :"};
inline constexpr QLatin1String file_number_separator{"/"};
inline constexpr QLatin1String back_database{"Back Database"};
inline constexpr QLatin1String next_database{"Next Database"};
inline constexpr QLatin1String back{"Back"};
inline constexpr QLatin1String save_current{"Save Current Database"};
inline constexpr QLatin1String save_all{"Save All"};
// Unlike the main window's exit questions, these have no blank before the question mark.
inline constexpr QLatin1String preview_exit_question_menu{
    "Do you want to exit?              "};  // 14
inline constexpr QLatin1String preview_exit_question_close{
    "Do you want to exit?                             "};  // 29
// Has neither a question mark nor trailing blanks, unlike clear_log_question.
inline constexpr QLatin1String preview_clear_log_question{"Do you want to clear Log File"};
inline constexpr QLatin1String skip_preview_notice{
    "Analysis completed, click on save all button to continue "};  // 1
// Title of the folder chooser for the destination.
inline constexpr QLatin1String destination_chooser_title{"Select the Destination Path"};
inline constexpr QLatin1String saving_path_missing_all{
    "Saving path doesn't exist, select another path for saving "};  // 1
inline constexpr QLatin1String saving_path_missing_current{
    "Saving path doesn't exist          "};  // 10
inline constexpr QLatin1String back_question{
    "Do you want to go to previous step ?             "};  // 13

// The preview's record list when it shows the database summary.
inline constexpr QLatin1String summary_heading{"Summery"};
// The leading and trailing blanks of these pieces are part of the summary text.
inline constexpr QLatin1String summary_records_in{"  records in "};
inline constexpr QLatin1String summary_tables{" tables"};
inline constexpr QLatin1String summary_tables_header{"TABLES:"};
inline constexpr QLatin1String summary_table_separator{":   "};
inline constexpr QLatin1String summary_columns{" columns,  "};
inline constexpr QLatin1String summary_records{"  records"};
// What the summary says instead when the analysis did not read the whole file.
inline constexpr QLatin1String file_not_read{"This database could not be read: "};
// analysis_stopped and table_load_stopped are whole sentences, unlike file_not_read and
// table_not_read, which end in a colon and a blank.
inline constexpr QLatin1String analysis_stopped{
    "The analysis was stopped: only the tables read completely are listed."};
inline constexpr QLatin1String table_not_read{"This table could not be read: "};
inline constexpr QLatin1String table_load_stopped{
    "Loading was stopped: the records read so far are shown."};

// Analysis and please-wait dialogs.
inline constexpr QLatin1String stop{"Stop"};
// Label of CProgressBar's Pause button, which that dialog keeps hidden.
inline constexpr QLatin1String pause{"Pause"};
// CProgressBar's status line; the double blank after "please" is part of the text.
inline constexpr QLatin1String analysis_in_progress{"Analysis is in progress, please  wait ....."};
inline constexpr QLatin1String please_wait{"PLease wait ..................."};

// File Saving dialog.
inline constexpr QLatin1String save_source_label{"Source Path         :     "};
// Labels of the File Saving dialog; save_source_label above ends in five blanks.
inline constexpr QLatin1String save_file_number_label{"File Number         :"};
inline constexpr QLatin1String save_destination_label{"Destination Path  :"};
inline constexpr QLatin1String current_progress{"Current Progress"};
inline constexpr QLatin1String overall_progress{"Overall Progress"};

// The overwrite prompt.
inline constexpr QLatin1String overwrite_prompt{
    "The file already exist's. Do you want to overwrite files ?"};
// Button texts of the overwrite prompt.
inline constexpr QLatin1String yes{"Yes"};
inline constexpr QLatin1String no{"No"};
inline constexpr QLatin1String yes_to_all{"Yes To All"};
inline constexpr QLatin1String no_to_all{"No To All"};

// The completion dialog.
inline constexpr QLatin1String saving_completed{"Saving Completed Successfully"};
inline constexpr QLatin1String repairing_aborted{"Repairing aborted"};
// Label of CViewLog's check box, the same text as menu_view_log.
inline constexpr QLatin1String view_log{"View Log"};
// CViewLog asks this when Escape is pressed.
inline constexpr QLatin1String completion_exit_question_escape{
    " Saving process is running, Do you want to exit ? "};  // 1 leading, 1 trailing
// What the completion dialog and the closing message say when a database was
// not saved; each failed file follows on a line of its own: its path, ": ",
// and the reason.
inline constexpr QLatin1String saving_completed_with_failures{
    "Saving completed, but these databases were not saved:"};
inline constexpr QLatin1String repairing_aborted_with_failures{
    "Repairing aborted; these databases were not saved:"};
inline constexpr QLatin1String repairing_not_completed{
    "Repairing not completed, the database was not saved:"};
inline constexpr QLatin1String failure_separator{": "};

// The help window.
inline constexpr QLatin1String help_title{"Help - Tessaly for Microsoft Access"};

// About box.
inline constexpr QLatin1String about_title{"About Tessaly for Access"};
// The version number is part of the shown name.
inline constexpr QLatin1String about_name{"Tessaly For Access v.1.0"};
inline constexpr QLatin1String about_websites{"Websites :"};
inline constexpr QLatin1String about_sales{"Sales       :"};
inline constexpr QLatin1String about_support{"Support   :"};
// Also the text of CViewLog's OK button.
inline constexpr QLatin1String ok{"OK"};
inline constexpr QLatin1String about_web_address{"https://tessaly.example"};
inline constexpr QLatin1String about_sales_address{"sales@tessaly.example"};
inline constexpr QLatin1String about_support_address{"support@tessaly.example"};
// Put before about_sales_address or about_support_address, this URL scheme makes a mail link of
// it.
inline constexpr QLatin1String mail_prefix{"mailto:"};

}  // namespace tessaly::ui::texts
