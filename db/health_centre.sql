-- Health-centre database: the tables of the hospital information system that Pexa reads and writes,
-- the tables Pexa expects to find there without creating them, and the counter function get_serialnumber.
--
-- Load into an already selected, empty database:
--   mariadb ... DBNAME < db/health_centre.sql
--
-- Built the way a Hosxp-family database is: InnoDB, tis620 with Thai collation (case-insensitive,
-- Thai-aware comparisons), row ids drawn from get_serialnumber instead of AUTO_INCREMENT, hos_guid as
-- the primary key of the big visit tables. Every column that a statement may leave out is NULLable or
-- has a default, so inserts that list only some columns pass under the server's strict SQL mode.
--
-- The helper tables that Pexa creates itself when they are missing (tovo_oapp, the six drug-set tables,
-- mapping_drug_cup_vardola_tovo, check_update_d_nd_dttm_tovo, lab_hosxp_pexa, lab_item_matching_pexa,
-- pp_special_type_colect_sphosxp) are deliberately not created here.

SET NAMES utf8mb4;

-- ---------------------------------------------------------------------------------------------------
-- People and places
-- ---------------------------------------------------------------------------------------------------

CREATE TABLE `person` (
  `person_id` int(11) NOT NULL,
  `patient_hn` varchar(9) DEFAULT NULL,
  `cid` varchar(13) DEFAULT NULL,
  `pname` varchar(25) DEFAULT NULL,
  `fname` varchar(100) DEFAULT NULL,
  `lname` varchar(100) DEFAULT NULL,
  `sex` varchar(1) DEFAULT NULL,
  `birthdate` date DEFAULT NULL,
  `age_y` int(11) DEFAULT NULL,
  `age_m` int(11) DEFAULT NULL,
  `age_d` int(11) DEFAULT NULL,
  `death` varchar(1) DEFAULT 'n',
  `house_id` int(11) DEFAULT NULL,
  `village_id` int(11) DEFAULT NULL,
  `house_regist_type_id` int(11) DEFAULT NULL,
  `nationality` varchar(3) DEFAULT NULL,
  `person_discharge_id` int(11) DEFAULT NULL,
  `pttype` varchar(2) DEFAULT NULL,
  `pttype_no` varchar(50) DEFAULT NULL,
  `pttype_begin_date` date DEFAULT NULL,
  `pttype_expire_date` date DEFAULT NULL,
  `pttype_hospmain` varchar(5) DEFAULT NULL,
  `pttype_hospsub` varchar(5) DEFAULT NULL,
  PRIMARY KEY (`person_id`),
  KEY `ix_person_patient_hn` (`patient_hn`),
  KEY `ix_person_cid` (`cid`),
  KEY `ix_person_village` (`village_id`),
  KEY `ix_person_house` (`house_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `house` (
  `house_id` int(11) NOT NULL,
  `address` varchar(50) DEFAULT NULL,
  `village_id` int(11) DEFAULT NULL,
  PRIMARY KEY (`house_id`),
  KEY `ix_house_village` (`village_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `village` (
  `village_id` int(11) NOT NULL,
  `village_moo` varchar(3) DEFAULT NULL,
  `village_name` varchar(150) DEFAULT NULL,
  PRIMARY KEY (`village_id`),
  KEY `ix_village_moo` (`village_moo`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `patient` (
  `hos_guid` varchar(38) NOT NULL,
  `hn` varchar(9) NOT NULL,
  `cid` varchar(13) DEFAULT NULL,
  `pname` varchar(25) DEFAULT NULL,
  `fname` varchar(100) DEFAULT NULL,
  `lname` varchar(100) DEFAULT NULL,
  `addrpart` varchar(50) DEFAULT NULL,
  `moopart` varchar(3) DEFAULT NULL,
  `tmbpart` varchar(2) DEFAULT NULL,
  `amppart` varchar(2) DEFAULT NULL,
  `chwpart` varchar(2) DEFAULT NULL,
  PRIMARY KEY (`hos_guid`),
  UNIQUE KEY `ux_patient_hn` (`hn`),
  KEY `ix_patient_cid` (`cid`),
  KEY `ix_patient_address` (`chwpart`, `amppart`, `tmbpart`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- One row per province (codetype 1), district (2) and sub-district (3); a patient's address row is
-- the one whose three codes equal the patient's.
CREATE TABLE `thaiaddress` (
  `addressid` varchar(6) NOT NULL,
  `name` varchar(150) DEFAULT NULL,
  `full_name` varchar(250) DEFAULT NULL,
  `chwpart` varchar(2) DEFAULT NULL,
  `amppart` varchar(2) DEFAULT NULL,
  `tmbpart` varchar(2) DEFAULT NULL,
  `codetype` varchar(1) DEFAULT NULL,
  `pocode` varchar(5) DEFAULT NULL,
  `hos_guid` varchar(38) DEFAULT NULL,
  `hos_guid_ext` varchar(64) DEFAULT NULL,
  PRIMARY KEY (`addressid`),
  KEY `ix_thaiaddress_codes` (`chwpart`, `amppart`, `tmbpart`),
  KEY `ix_thaiaddress_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `house_regist_type` (
  `house_regist_type_id` int(11) NOT NULL,
  `house_regist_type_name` varchar(150) DEFAULT NULL,
  PRIMARY KEY (`house_regist_type_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `pname` (
  `name` varchar(25) NOT NULL,
  `sex` varchar(1) DEFAULT NULL,
  `provis_code` varchar(3) DEFAULT NULL,
  PRIMARY KEY (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- ---------------------------------------------------------------------------------------------------
-- Visits
-- ---------------------------------------------------------------------------------------------------

CREATE TABLE `ovst` (
  `hos_guid` varchar(38) NOT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `vsttime` time DEFAULT NULL,
  `doctor` varchar(7) DEFAULT NULL,
  `hospmain` varchar(5) DEFAULT NULL,
  `hospsub` varchar(5) DEFAULT NULL,
  `ovstost` varchar(4) DEFAULT NULL,
  `pttype` varchar(2) DEFAULT NULL,
  `pttypeno` varchar(50) DEFAULT NULL,
  `spclty` varchar(2) DEFAULT NULL,
  `cur_dep` varchar(3) DEFAULT NULL,
  `pt_subtype` int(11) DEFAULT 0,
  `visit_type` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`hos_guid`),
  KEY `ix_ovst_vn` (`vn`),
  KEY `ix_ovst_hn_vstdate` (`hn`, `vstdate`),
  KEY `ix_ovst_vstdate` (`vstdate`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `ovst_seq` (
  `vn` varchar(13) NOT NULL,
  `seq_id` int(11) DEFAULT NULL,
  `pcu_person_id` varchar(10) DEFAULT NULL,
  `nhso_seq_id` int(11) DEFAULT NULL,
  `update_datetime` datetime DEFAULT NULL,
  `promote_visit` varchar(1) DEFAULT NULL,
  `hos_guid` varchar(38) DEFAULT NULL,
  `service_cost` double DEFAULT NULL,
  `last_check_datetime` datetime DEFAULT NULL,
  PRIMARY KEY (`vn`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `opdscreen` (
  `hos_guid` varchar(38) NOT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `vsttime` time DEFAULT NULL,
  `cc` text DEFAULT NULL,
  `bw` double DEFAULT NULL,
  `height` double DEFAULT NULL,
  `bps` double DEFAULT NULL,
  `bpd` double DEFAULT NULL,
  `hr` double DEFAULT NULL,
  `pulse` double DEFAULT NULL,
  `temperature` double DEFAULT NULL,
  `rr` double DEFAULT NULL,
  `waist` double DEFAULT NULL,
  PRIMARY KEY (`hos_guid`),
  KEY `ix_opdscreen_vn` (`vn`),
  KEY `ix_opdscreen_hn_vstdate` (`hn`, `vstdate`),
  KEY `ix_opdscreen_vstdate` (`vstdate`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Capillary blood sugar of a visit: dtx1 before, dtx2 after a meal.
CREATE TABLE `opdscreen_fbs` (
  `vn` varchar(13) NOT NULL,
  `dtx1` double DEFAULT NULL,
  `dtx2` double DEFAULT NULL,
  PRIMARY KEY (`vn`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `ovstdiag` (
  `ovst_diag_id` int(11) NOT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `icd10` varchar(9) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `vsttime` time DEFAULT NULL,
  `diagtype` varchar(1) DEFAULT NULL,
  `doctor` varchar(7) DEFAULT NULL,
  `hos_guid` varchar(38) DEFAULT NULL,
  PRIMARY KEY (`ovst_diag_id`),
  KEY `ix_ovstdiag_vn` (`vn`),
  KEY `ix_ovstdiag_hn_vstdate` (`hn`, `vstdate`),
  KEY `ix_ovstdiag_icd10` (`icd10`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `vn_stat` (
  `vn` varchar(13) NOT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `pdx` varchar(9) DEFAULT NULL,
  `dx_doctor` varchar(7) DEFAULT NULL,
  `dx0` varchar(9) DEFAULT NULL,
  `sex` varchar(1) DEFAULT NULL,
  `pttype` varchar(2) DEFAULT NULL,
  `spclty` varchar(2) DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `pttype_in_region` varchar(1) DEFAULT NULL,
  `pttype_in_chwpart` varchar(1) DEFAULT NULL,
  `hospmain` varchar(5) DEFAULT NULL,
  `hospsub` varchar(5) DEFAULT NULL,
  `pttypeno` varchar(50) DEFAULT NULL,
  `main_pdx` varchar(3) DEFAULT NULL,
  `income` double DEFAULT 0,
  PRIMARY KEY (`vn`),
  KEY `ix_vn_stat_hn_vstdate` (`hn`, `vstdate`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `vn_insert` (
  `vn` varchar(13) NOT NULL,
  PRIMARY KEY (`vn`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Visit numbers currently taken; the screens check for a number before they add it, so the table
-- itself does not refuse a repeat.
CREATE TABLE `dt_list` (
  `vn` varchar(13) DEFAULT NULL,
  KEY `ix_dt_list_vn` (`vn`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `ovst_nhso_send` (
  `vn` varchar(13) NOT NULL,
  `data_ok` varchar(1) DEFAULT NULL,
  `send_done` varchar(1) DEFAULT NULL,
  `reply_error` varchar(250) DEFAULT NULL,
  `nhso_error_code` varchar(50) DEFAULT NULL,
  PRIMARY KEY (`vn`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `pp_special` (
  `pp_special_id` int(11) NOT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `pp_special_type_id` int(11) DEFAULT NULL,
  `doctor` varchar(7) DEFAULT NULL,
  `pp_special_service_place_type_id` int(11) DEFAULT NULL,
  `entry_datetime` datetime DEFAULT NULL,
  `dest_hospcode` varchar(5) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  PRIMARY KEY (`pp_special_id`),
  KEY `ix_pp_special_vn` (`vn`),
  KEY `ix_pp_special_hn` (`hn`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Appointments of the hospital information system; vstdate is the day the appointment was made.
CREATE TABLE `oapp` (
  `oapp_id` int(11) NOT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `nextdate` date DEFAULT NULL,
  `nexttime` time DEFAULT NULL,
  `clinic` varchar(3) DEFAULT NULL,
  `doctor` varchar(7) DEFAULT NULL,
  `note` text DEFAULT NULL,
  `date_count` int(11) DEFAULT NULL,
  PRIMARY KEY (`oapp_id`),
  KEY `ix_oapp_vn` (`vn`),
  KEY `ix_oapp_hn` (`hn`),
  KEY `ix_oapp_nextdate` (`nextdate`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- ---------------------------------------------------------------------------------------------------
-- Charges and items
-- ---------------------------------------------------------------------------------------------------

CREATE TABLE `opitemrece` (
  `hos_guid` varchar(38) NOT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `icode` varchar(7) DEFAULT NULL,
  `qty` int(11) DEFAULT NULL,
  `drugusage` varchar(7) DEFAULT NULL,
  `unitprice` double DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `vsttime` time DEFAULT NULL,
  `doctor` varchar(7) DEFAULT NULL,
  `rxdate` date DEFAULT NULL,
  `sub_type` varchar(1) DEFAULT NULL,
  `pttype` varchar(2) DEFAULT NULL,
  `income` varchar(2) DEFAULT NULL,
  `paidst` varchar(2) DEFAULT NULL,
  `last_modified` datetime DEFAULT NULL,
  `sum_price` double DEFAULT NULL,
  `cost` double DEFAULT NULL,
  PRIMARY KEY (`hos_guid`),
  KEY `ix_opitemrece_vn` (`vn`),
  KEY `ix_opitemrece_hn_vstdate` (`hn`, `vstdate`),
  KEY `ix_opitemrece_icode` (`icode`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Drug catalogue; did is the 24-digit standard drug code (codes beginning with 4 are herbal medicines).
-- Prices and costs carry a scale, as a real HIS declares them: as text they read 0.350, not 0.35.
CREATE TABLE `drugitems` (
  `icode` varchar(7) NOT NULL,
  `name` varchar(150) DEFAULT NULL,
  `strength` varchar(100) DEFAULT NULL,
  `did` varchar(30) DEFAULT NULL,
  `drugaccount` varchar(20) DEFAULT NULL,
  `unitcost` double(15,3) DEFAULT NULL,
  `unitprice` double(22,3) DEFAULT NULL,
  `income` varchar(2) DEFAULT NULL,
  `istatus` varchar(1) DEFAULT NULL,
  `last_update` datetime DEFAULT NULL,
  PRIMARY KEY (`icode`),
  KEY `ix_drugitems_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `nondrugitems` (
  `icode` varchar(7) NOT NULL,
  `name` varchar(150) DEFAULT NULL,
  `price` double(22,3) DEFAULT NULL,
  `unitcost` double(15,3) DEFAULT NULL,
  `income` varchar(2) DEFAULT NULL,
  `istatus` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`icode`),
  KEY `ix_nondrugitems_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Usage instructions: code is the short code staff type, name1..name3 the label lines.
CREATE TABLE `drugusage` (
  `drugusage` varchar(7) NOT NULL,
  `code` varchar(50) DEFAULT NULL,
  `name1` varchar(150) DEFAULT NULL,
  `name2` varchar(150) DEFAULT NULL,
  `name3` varchar(150) DEFAULT NULL,
  PRIMARY KEY (`drugusage`),
  KEY `ix_drugusage_code` (`code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Dental price list.
CREATE TABLE `dttm` (
  `code` varchar(10) NOT NULL,
  `name` varchar(200) DEFAULT NULL,
  `opd_price1` double DEFAULT NULL,
  PRIMARY KEY (`code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Emergency and minor procedures.
CREATE TABLE `er_oper_code` (
  `er_oper_code` int(11) NOT NULL,
  `name` varchar(200) DEFAULT NULL,
  `price` double DEFAULT NULL,
  PRIMARY KEY (`er_oper_code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Thai traditional medicine procedures.
CREATE TABLE `health_med_operation_item` (
  `health_med_operation_item_id` int(11) NOT NULL,
  `health_med_operation_item_name` varchar(200) DEFAULT NULL,
  `price` double DEFAULT NULL,
  PRIMARY KEY (`health_med_operation_item_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- ---------------------------------------------------------------------------------------------------
-- Lab
-- ---------------------------------------------------------------------------------------------------

CREATE TABLE `lab_head` (
  `lab_order_number` int(11) NOT NULL,
  `doctor_code` varchar(7) DEFAULT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `order_date` date DEFAULT NULL,
  `order_time` time DEFAULT NULL,
  `report_date` date DEFAULT NULL,
  `report_time` time DEFAULT NULL,
  `confirm_report` varchar(1) DEFAULT NULL,
  `department` varchar(10) DEFAULT NULL,
  `form_name` varchar(150) DEFAULT NULL,
  `appointment` varchar(1) DEFAULT NULL,
  `confirm_charge_money` varchar(1) DEFAULT NULL,
  `finance_lab_confirm` varchar(1) DEFAULT NULL,
  `lab_perform_status_id` int(11) DEFAULT NULL,
  `spclty` varchar(2) DEFAULT NULL,
  `report_lock` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`lab_order_number`),
  KEY `ix_lab_head_vn` (`vn`),
  KEY `ix_lab_head_hn_order_date` (`hn`, `order_date`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `lab_order` (
  `lab_order_number` int(11) NOT NULL,
  `lab_items_code` int(11) NOT NULL,
  `lab_order_result` varchar(250) DEFAULT NULL,
  `confirm` varchar(1) DEFAULT NULL,
  `lab_items_name_ref` varchar(200) DEFAULT NULL,
  `lab_items_normal_value_ref` varchar(200) DEFAULT NULL,
  `specimen_code` varchar(10) DEFAULT NULL,
  `order_type` varchar(1) DEFAULT NULL,
  `staff_lock_result` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`lab_order_number`, `lab_items_code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `lab_order_service` (
  `lab_order_service_id` int(11) NOT NULL,
  `lab_order_number` int(11) DEFAULT NULL,
  `lab_order_type` varchar(10) DEFAULT NULL,
  `lab_code` int(11) DEFAULT NULL,
  `lab_name` varchar(200) DEFAULT NULL,
  `price` double DEFAULT NULL,
  `icode` varchar(7) DEFAULT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `department` varchar(10) DEFAULT NULL,
  PRIMARY KEY (`lab_order_service_id`),
  KEY `ix_lab_order_service_number` (`lab_order_number`),
  KEY `ix_lab_order_service_vn` (`vn`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Lab item codes are numbers, as the lab mapping table stores them.
CREATE TABLE `lab_items` (
  `lab_items_code` int(11) NOT NULL,
  `lab_items_name` varchar(200) DEFAULT NULL,
  `lab_items_normal_value` varchar(200) DEFAULT NULL,
  `icode` varchar(7) DEFAULT NULL,
  `service_price` double DEFAULT NULL,
  `specimen_code` varchar(10) DEFAULT NULL,
  PRIMARY KEY (`lab_items_code`),
  KEY `ix_lab_items_name` (`lab_items_name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Lab report forms, one row per item on a form. hos_guid may be empty on rows made by older
-- versions; Pexa gives such rows an identity before it maps lab items.
CREATE TABLE `lab_form` (
  `form_name` varchar(150) NOT NULL,
  `lab_items_code` int(11) NOT NULL,
  `component_caption` varchar(200) DEFAULT NULL,
  `hos_guid` varchar(38) DEFAULT NULL,
  PRIMARY KEY (`form_name`, `lab_items_code`),
  KEY `ix_lab_form_hos_guid` (`hos_guid`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- ---------------------------------------------------------------------------------------------------
-- Codes and settings
-- ---------------------------------------------------------------------------------------------------

CREATE TABLE `doctor` (
  `code` varchar(7) NOT NULL,
  `name` varchar(250) DEFAULT NULL,
  `active` varchar(1) DEFAULT 'y',
  PRIMARY KEY (`code`),
  KEY `ix_doctor_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Users of the hospital information system; passweb holds the lower-case hex MD5 of the password.
CREATE TABLE `opduser` (
  `loginname` varchar(100) NOT NULL,
  `name` varchar(250) DEFAULT NULL,
  `doctorcode` varchar(7) DEFAULT NULL,
  `passweb` varchar(64) DEFAULT NULL,
  PRIMARY KEY (`loginname`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `spclty` (
  `spclty` varchar(2) NOT NULL,
  `name` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`spclty`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `pttype` (
  `pttype` varchar(2) NOT NULL,
  `name` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`pttype`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `clinic` (
  `clinic` varchar(3) NOT NULL,
  `name` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`clinic`),
  KEY `ix_clinic_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `clinicmember` (
  `hn` varchar(9) NOT NULL,
  `clinic` varchar(3) NOT NULL,
  `with_hypertension` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`hn`, `clinic`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `hospcode` (
  `hospcode` varchar(5) NOT NULL,
  `name` varchar(200) DEFAULT NULL,
  `hosptype` varchar(100) DEFAULT NULL,
  PRIMARY KEY (`hospcode`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- ICD-10 names, three-character categories and full codes, without the dot.
CREATE TABLE `icd101` (
  `code` varchar(9) NOT NULL,
  `name` varchar(300) DEFAULT NULL,
  PRIMARY KEY (`code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `icd10_sss` (
  `code` varchar(9) NOT NULL,
  `name` varchar(300) DEFAULT NULL,
  PRIMARY KEY (`code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Thai traditional medicine diagnoses (U codes).
CREATE TABLE `icd10_health_med` (
  `icd10` varchar(9) NOT NULL,
  `name` varchar(250) DEFAULT NULL,
  PRIMARY KEY (`icd10`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `ovstost` (
  `ovstost` varchar(4) NOT NULL,
  `name` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`ovstost`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `pp_special_type` (
  `pp_special_type_id` int(11) NOT NULL,
  `pp_special_code` varchar(10) DEFAULT NULL,
  `pp_special_type_name` varchar(250) DEFAULT NULL,
  `hos_guid` varchar(38) DEFAULT NULL,
  PRIMARY KEY (`pp_special_type_id`),
  KEY `ix_pp_special_type_code` (`pp_special_code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `sys_var` (
  `sys_name` varchar(100) NOT NULL,
  `sys_value` varchar(250) DEFAULT NULL,
  PRIMARY KEY (`sys_name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- The health centre's own settings; the first row counts.
CREATE TABLE `opdconfig` (
  `hospitalcode` varchar(5) NOT NULL,
  `hospitalname` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`hospitalcode`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Named counters advanced by get_serialnumber.
CREATE TABLE `serial` (
  `name` varchar(150) NOT NULL,
  `serial_no` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- ---------------------------------------------------------------------------------------------------
-- Tables that Pexa uses but does not create
-- ---------------------------------------------------------------------------------------------------

-- Breast-cancer screening: the target women, their results and the three code lists.
CREATE TABLE `person_bc_target` (
  `person_id` int(11) NOT NULL,
  PRIMARY KEY (`person_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `person_bc_self_examination` (
  `person_bc_self_examination_id` int(11) NOT NULL,
  `person_id` int(11) DEFAULT NULL,
  `examination_date` date DEFAULT NULL,
  `person_bc_examination_type_id` int(11) DEFAULT NULL,
  `person_bc_correct_type_id` int(11) DEFAULT NULL,
  `person_bc_result_note` varchar(250) DEFAULT NULL,
  `person_bc_result_type_id` int(11) DEFAULT NULL,
  `hos_guid` varchar(38) DEFAULT NULL,
  PRIMARY KEY (`person_bc_self_examination_id`),
  KEY `ix_person_bc_self_examination_person` (`person_id`, `examination_date`),
  KEY `ix_person_bc_self_examination_date` (`examination_date`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `person_bc_examination_type` (
  `person_bc_examination_type_id` int(11) NOT NULL,
  `person_bc_examination_type_name` varchar(150) DEFAULT NULL,
  PRIMARY KEY (`person_bc_examination_type_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `person_bc_correct_type` (
  `person_bc_correct_type_id` int(11) NOT NULL,
  `person_bc_correct_type_name` varchar(150) DEFAULT NULL,
  PRIMARY KEY (`person_bc_correct_type_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `person_bc_result_type` (
  `person_bc_result_type_id` int(11) NOT NULL,
  `person_bc_result_type_name` varchar(150) DEFAULT NULL,
  PRIMARY KEY (`person_bc_result_type_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Blood-draw registrations of chronic-disease patients. The number is given by the database on insert;
-- the flags hold the texts 'true' or 'false'.
CREATE TABLE `lab_ncd_corvelin` (
  `order_number` int(11) NOT NULL AUTO_INCREMENT,
  `number_in_date` int(11) DEFAULT NULL,
  `person_id` int(11) DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `DM` varchar(5) DEFAULT 'false',
  `HT` varchar(5) DEFAULT 'false',
  `lopid` varchar(5) DEFAULT 'false',
  `gout` varchar(5) DEFAULT 'false',
  `elyte` varchar(5) DEFAULT 'false',
  `other` varchar(250) DEFAULT NULL,
  `fbs` double DEFAULT NULL,
  PRIMARY KEY (`order_number`),
  KEY `ix_lab_ncd_corvelin_vstdate` (`vstdate`, `number_in_date`),
  KEY `ix_lab_ncd_corvelin_person` (`person_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Claim register (form 11) and its signers; rows are added by a record editor that leaves the key to
-- the database.
CREATE TABLE `chor_11_person_tovo` (
  `chor_11_person_id` int(11) NOT NULL AUTO_INCREMENT,
  `month_bill` varchar(20) DEFAULT NULL,
  `year_bill` varchar(4) DEFAULT NULL,
  `money_bill` double DEFAULT NULL,
  `pname` varchar(25) DEFAULT NULL,
  `fname` varchar(100) DEFAULT NULL,
  `lname` varchar(100) DEFAULT NULL,
  `position` varchar(150) DEFAULT NULL,
  `cid` varchar(13) DEFAULT NULL,
  `address` text DEFAULT NULL,
  `money_by` text DEFAULT NULL,
  PRIMARY KEY (`chor_11_person_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `chor_11_person_signature_tovo` (
  `chor_11_person_signature_id` int(11) NOT NULL AUTO_INCREMENT,
  `pname` varchar(25) DEFAULT NULL,
  `fname` varchar(100) DEFAULT NULL,
  `lname` varchar(100) DEFAULT NULL,
  `position` varchar(150) DEFAULT NULL,
  `signature_position` varchar(100) DEFAULT NULL,
  PRIMARY KEY (`chor_11_person_signature_id`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Population insurance rights as issued by the national health security office, one row per line of
-- the office's file (fields in file order; dates arrive as yyyymmdd). PERSON_ID is the citizen ID.
CREATE TABLE `pexa_update_pttype` (
  `PERSON_ID` varchar(13) DEFAULT NULL,
  `TITLE` varchar(50) DEFAULT NULL,
  `FNAME` varchar(100) DEFAULT NULL,
  `LNAME` varchar(100) DEFAULT NULL,
  `SEX` varchar(1) DEFAULT NULL,
  `BIRTHDATE` date DEFAULT NULL,
  `NATION` varchar(3) DEFAULT NULL,
  `PRIMARYPROVINCE` varchar(4) DEFAULT NULL,
  `STATUS` varchar(10) DEFAULT NULL,
  `MAININSCL` varchar(10) DEFAULT NULL,
  `SUBINSCL` varchar(10) DEFAULT NULL,
  `CARD_ID` varchar(50) DEFAULT NULL,
  `STARTDATE` date DEFAULT NULL,
  `EXPDATE` date DEFAULT NULL,
  `PURCHASEPROVINCE` varchar(4) DEFAULT NULL,
  `HMAIN` varchar(5) DEFAULT NULL,
  `HSUB` varchar(5) DEFAULT NULL,
  `HMAIN_OP` varchar(5) DEFAULT NULL,
  `MASTERCUP_ID` varchar(10) DEFAULT NULL,
  `PAID_MODEL` varchar(10) DEFAULT NULL,
  `NEW_TYPE_REGISTER` varchar(10) DEFAULT NULL,
  `NEW_PURCHASEPROVINCE` varchar(4) DEFAULT NULL,
  `NEW_HMAIN` varchar(5) DEFAULT NULL,
  `NEW_HSUB` varchar(5) DEFAULT NULL,
  `NEW_HMAIN_OP` varchar(5) DEFAULT NULL,
  `NEW_PAID_MODEL` varchar(10) DEFAULT NULL,
  `NEW_MAININSCL` varchar(10) DEFAULT NULL,
  `NEW_SUBINSCL` varchar(10) DEFAULT NULL,
  `NEW_STARTDATE` date DEFAULT NULL,
  `NEW_EXPDATE` date DEFAULT NULL,
  `NEW_STAFFNAME` varchar(150) DEFAULT NULL,
  `NEW_DATE_REGISTER` date DEFAULT NULL,
  KEY `ix_pexa_update_pttype_person` (`PERSON_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- ---------------------------------------------------------------------------------------------------
-- get_serialnumber(name): advance the named counter and return its new value, creating the counter
-- (starting at 1) when it does not exist yet. One call is one number, so a call inside a multi-row
-- INSERT ... SELECT or UPDATE gives every row its own number.
-- ---------------------------------------------------------------------------------------------------

DELIMITER //
CREATE FUNCTION `get_serialnumber`(`serial_name` varchar(150) CHARSET tis620) RETURNS int(11)
    NOT DETERMINISTIC
    MODIFIES SQL DATA
BEGIN
  DECLARE next_no int DEFAULT NULL;
  INSERT INTO `serial` (`name`, `serial_no`) VALUES (serial_name, 1)
    ON DUPLICATE KEY UPDATE `serial_no` = IFNULL(`serial_no`, 0) + 1;
  SELECT `serial_no` INTO next_no FROM `serial` WHERE `name` = serial_name;
  RETURN next_no;
END //
DELIMITER ;
